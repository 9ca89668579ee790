#!/usr/bin/env python3
"""Writes the benchmark archives into a folder: the same files deflated (deflated.zip) and
stored (stored.zip), every file with its own time stamp. The content is generated from a fixed seed: many small text files,
some large text files and some incompressible binaries."""

import os
import random
import sys
import zipfile

WORDS = ("update archive entry stored deflated window buffer central local header record version "
         "condition job file directory target source balloon tray close wait open").split()


def text(rng, size):
    out = []
    length = 0
    while length < size:
        word = rng.choice(WORDS)
        out.append(word)
        length += len(word) + 1
    return " ".join(out).encode()[:size]


def files():
    rng = random.Random(2024)
    for i in range(2000):
        yield "small/%04d.txt" % i, text(rng, rng.randint(100, 4000))
    for i in range(40):
        yield "text/%02d.txt" % i, text(rng, 500000)
    for i in range(10):
        yield "bin/%02d.bin" % i, bytes(rng.getrandbits(8) for _ in range(1000000))


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    content = list(files())
    for name, method in (("deflated.zip", zipfile.ZIP_DEFLATED), ("stored.zip", zipfile.ZIP_STORED)):
        with zipfile.ZipFile(os.path.join(out_dir, name), "w", method) as archive:
            for index, (path, data) in enumerate(content):
                # Distinct stamps, as files of a real release have: each one converts anew.
                stamp = (2024, 1 + index % 12, 1 + index % 28, index % 24, index % 60, 2 * (index % 30))
                archive.writestr(zipfile.ZipInfo(path, stamp), data, method)


if __name__ == "__main__":
    main()
