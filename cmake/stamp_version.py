"""Copies a file byte for byte with every @VORMLIFT_VERSION@ replaced by the version given."""
import sys

source, target, version = sys.argv[1:4]
with open(source, "rb") as f:
    data = f.read()
with open(target, "wb") as f:
    f.write(data.replace(b"@VORMLIFT_VERSION@", version.encode("ascii")))
