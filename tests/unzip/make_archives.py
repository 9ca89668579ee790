#!/usr/bin/env python3
"""Writes the ZIP fixtures of the reader's tests (and later the unzip action's) into a folder.

Usage: make_archives.py OUTPUT_DIR

Well-formed archives come from Python's zipfile, from Info-ZIP zip and from a small writer
below that gives full control over every header field; damaged archives are made by
patching the writer's output at the offsets it reports. payloads/NAME.bin hold the
expected contents of the entries.
"""

import io
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

DOS_2021_07_15_13_45_58 = ((2021 - 1980) << 25) | (7 << 21) | (15 << 16) | (13 << 11) | (45 << 5) | (58 // 2)

WORDS = b"update archive entry stored deflated window buffer central local header record".split()


def text_payload(size, seed):
    rng = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        out += rng.choice(WORDS) + (b"\n" if rng.random() < 0.1 else b" ")
    return bytes(out[:size])


def mixed_payload(size, seed):
    """Half text, half random bytes: deflates to well over one 16384-byte input block."""
    rng = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        out += text_payload(3000, rng.random())
        out += bytes(rng.getrandbits(8) for _ in range(3000))
    return bytes(out[:size])


PAYLOADS = {
    "empty": b"",
    "one": b"x",
    "exact-1024": text_payload(1024, 1),
    "text-5000": text_payload(5000, 2),
    "mixed-200000": mixed_payload(200000, 3),
    "mixed-20000": mixed_payload(20000, 5),
}


def deflate_raw(data, level=6):
    compressor = zlib.compressobj(level, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush()


class Layout:
    """Offsets (relative to the archive) of what the writer wrote, for patching."""

    def __init__(self):
        self.local = []     # local header offsets
        self.data = []      # data offsets
        self.central = []   # central record offsets
        self.end = 0        # end record offset


def write_archive(entries, comment=b""):
    """entries: dicts with name (bytes), data (bytes), method (0/8); optional descriptor
    (flag bit 3, zero sizes and CRC in the local header, descriptor after the data),
    dos (date and time), attributes (external), compressed (raw bytes to store instead)."""
    out = bytearray()
    layout = Layout()
    records = []
    for entry in entries:
        name, data, method = entry["name"], entry["data"], entry["method"]
        compressed = entry.get("compressed")
        if compressed is None:
            compressed = data if method == 0 else deflate_raw(data)
        crc = zlib.crc32(data)
        flags = 0x08 if entry.get("descriptor") else 0
        dos = entry.get("dos", DOS_2021_07_15_13_45_58)
        time, date = dos & 0xFFFF, dos >> 16
        layout.local.append(len(out))
        local_crc, local_csize, local_usize = (0, 0, 0) if flags else (crc, len(compressed), len(data))
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, time, date,
                           local_crc, local_csize, local_usize, len(name), 0)
        out += name
        layout.data.append(len(out))
        out += compressed
        if flags:
            out += struct.pack("<IIII", 0x08074B50, crc, len(compressed), len(data))
        records.append((name, flags, method, time, date, crc, len(compressed), len(data),
                        entry.get("attributes", 0), layout.local[-1]))
    directory_offset = len(out)
    for name, flags, method, time, date, crc, csize, usize, attributes, local in records:
        layout.central.append(len(out))
        out += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, flags, method, time, date,
                           crc, csize, usize, len(name), 0, 0, 0, 0, attributes, local)
        out += name
    layout.end = len(out)
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(records), len(records),
                       len(out) - directory_offset, directory_offset, len(comment))
    out += comment
    return out, layout


def put16(data, at, value):
    struct.pack_into("<H", data, at, value)


def put32(data, at, value):
    struct.pack_into("<I", data, at, value)


def get16(data, at):
    return struct.unpack_from("<H", data, at)[0]


def get32(data, at):
    return struct.unpack_from("<I", data, at)[0]


def methods_entries():
    """The same payloads stored and deflated, after a directory entry."""
    entries = [{"name": b"stored/", "data": b"", "method": 0, "attributes": 0x10}]
    for method, folder in ((0, b"stored/"), (8, b"deflated/")):
        for payload in ("empty", "one", "exact-1024", "text-5000", "mixed-200000"):
            entries.append({"name": folder + payload.encode() + b".bin", "data": PAYLOADS[payload],
                            "method": method})
    return entries


def base_entries():
    """Two small entries that the damaged archives start from: a.txt stored, b.txt deflated."""
    text = PAYLOADS["text-5000"]
    return [{"name": b"a.txt", "data": text, "method": 0},
            {"name": b"b.txt", "data": text, "method": 8}]


def damaged_archives():
    """name -> bytes; each breaks one rule of the format."""
    archives = {}

    def variant(name, patch, entries=None):
        data, layout = write_archive(entries or base_entries())
        result = patch(data, layout)
        archives[name] = bytes(result if result is not None else data)

    end = lambda l: l.end  # noqa: E731
    variant("no_end_record", lambda d, l: put32(d, end(l), 0x07054B50))
    variant("end_record_truncated", lambda d, l: d[:-12])
    variant("this_disk_1", lambda d, l: put16(d, end(l) + 4, 1))
    variant("directory_disk_1", lambda d, l: put16(d, end(l) + 6, 1))
    variant("entry_count_mismatch", lambda d, l: put16(d, end(l) + 10, 3))
    variant("directory_overlaps_end", lambda d, l: put32(d, end(l) + 12, get32(d, end(l) + 12) + 1))

    def wrap_directory_end(d, l):
        # offset + size wraps around 32 bits and would pass a 32-bit test
        put32(d, end(l) + 16, 0xFFFFFFF0)
        put32(d, end(l) + 12, 0x20)
    variant("directory_end_wraps", wrap_directory_end)
    variant("bad_central_signature_first", lambda d, l: put32(d, l.central[0], 0x02014B51))
    variant("bad_central_signature_second", lambda d, l: put32(d, l.central[1], 0x02014B51))
    variant("central_record_past_end", lambda d, l: put16(d, l.central[0] + 30, 60000))
    variant("name_past_end", lambda d, l: put16(d, l.central[1] + 28, 65535))
    variant("bad_local_signature", lambda d, l: put32(d, l.local[0], 0x04034B51))
    variant("local_method_mismatch", lambda d, l: put16(d, l.local[0] + 8, 8))

    def unsupported_method(d, l):
        put16(d, l.local[1] + 8, 12)
        put16(d, l.central[1] + 10, 12)
    variant("unsupported_method", unsupported_method)
    variant("local_crc_mismatch", lambda d, l: put32(d, l.local[0] + 14, get32(d, l.local[0] + 14) ^ 1))
    variant("local_compressed_size_mismatch", lambda d, l: put32(d, l.local[1] + 18, get32(d, l.local[1] + 18) + 1))
    variant("local_size_mismatch", lambda d, l: put32(d, l.local[1] + 22, get32(d, l.local[1] + 22) - 1))
    variant("local_name_length_mismatch", lambda d, l: put16(d, l.local[0] + 26, 4))
    variant("local_header_past_end", lambda d, l: put32(d, l.central[1] + 42, len(d) - 10))

    def sizes(index, csize, usize):
        def patch(d, l):
            for at in (l.local[index] + 18, l.central[index] + 20):
                put32(d, at, csize)
                put32(d, at + 4, usize)
        return patch
    variant("stored_data_past_end", sizes(0, 0x00FFFFFF, 0x00FFFFFF))
    variant("stored_compressed_smaller", sizes(0, 100, 5000))
    compressed_b = len(deflate_raw(PAYLOADS["text-5000"]))
    variant("deflate_truncated", sizes(1, compressed_b // 2, 5000))
    variant("deflated_size_larger", sizes(1, compressed_b, 6000))
    variant("deflated_size_smaller", sizes(1, compressed_b, 4900))

    def corrupt_deflate(d, l):
        d[l.data[1]] = 0x07  # final block of the reserved type 3
    variant("deflate_corrupt", corrupt_deflate)

    def crc_mismatch(d, l):
        for at in (l.local[1] + 14, l.central[1] + 16):
            put32(d, at, get32(d, at) ^ 0x80000000)
    variant("deflated_crc_mismatch", crc_mismatch)

    def flip_stored(d, l):
        d[l.data[0] + 4000] ^= 0x20
    variant("stored_byte_flipped", flip_stored)

    def descriptor_relaxes(d, l):
        # Local sizes and CRC disagree, but bit 3 says they are in a descriptor.
        put16(d, l.local[1] + 6, 0x08)
        put32(d, l.local[1] + 14, 0)
        put32(d, l.local[1] + 18, 0)
        put32(d, l.local[1] + 22, 0)
    variant("local_descriptor_flag_only", descriptor_relaxes)
    return archives


def odd_names_archive():
    """Names that an unpacker must refuse or treat with care; the reader reads them all."""
    names = [b"ok.txt", b"docs/", b"docs/readme.txt", b"../evil.txt", b"a/../../escape.txt",
             b"/absolute.txt", b"\\backslash-absolute.txt", b"C:/drive.txt", b"C:drive-relative.txt",
             b"..\\evil-back.txt", b"dir\\back\\slash.txt", b"trailing-backslash\\",
             b"\\\\server\\share\\unc.txt", b"", b"sub/..", b"name:stream.txt"]
    entries = [{"name": n, "data": b"" if n.endswith(b"/") else b"content of " + n, "method": 0}
               for n in names]
    return write_archive(entries)[0], names


def zipfile_with_descriptors():
    """Python's zipfile on a stream it cannot seek: flag bit 3 and zero local sizes."""
    class Unseekable(io.RawIOBase):
        def __init__(self):
            self.buffer = bytearray()

        def writable(self):
            return True

        def write(self, b):
            self.buffer += b
            return len(b)

    sink = Unseekable()
    with zipfile.ZipFile(sink, "w") as archive:
        for method in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
            for payload in ("text-5000", "mixed-200000", "exact-1024", "empty"):
                info = zipfile.ZipInfo(("stored/" if method == zipfile.ZIP_STORED else "deflated/") + payload + ".bin",
                                       date_time=(2021, 7, 15, 13, 45, 58))
                info.compress_type = method
                with archive.open(info, "w") as entry:
                    entry.write(PAYLOADS[payload])
    return bytes(sink.buffer)


def zipfile_archive(comment=b"", entries=("text-5000", "mixed-200000")):
    sink = io.BytesIO()
    with zipfile.ZipFile(sink, "w", zipfile.ZIP_DEFLATED) as archive:
        for payload in entries:
            archive.writestr(zipfile.ZipInfo(payload + ".bin", (2021, 7, 15, 13, 45, 58)),
                             PAYLOADS[payload], zipfile.ZIP_DEFLATED)
        archive.comment = comment
    return sink.getvalue()


def infozip_archives(out_dir, payload_dir):
    """Info-ZIP zip: written to a pipe (data descriptors) and a self-extractor style archive
    whose offsets zip -A adjusted to the stub in front."""
    names = ["text-5000.bin", "mixed-200000.bin", "exact-1024.bin", "empty.bin"]
    piped = subprocess.run(["zip", "-q", "-X", "-", *names], cwd=payload_dir, check=True,
                           stdout=subprocess.PIPE).stdout
    with open(os.path.join(out_dir, "infozip_piped.zip"), "wb") as f:
        f.write(piped)
    with tempfile.TemporaryDirectory() as work:
        plain = os.path.join(work, "plain.zip")
        subprocess.run(["zip", "-q", "-X", plain, *names], cwd=payload_dir, check=True)
        adjusted = os.path.join(out_dir, "infozip_adjusted_prefix.zip")
        with open(adjusted, "wb") as f:
            f.write(b"MZ" + b"\0" * 1998)
            with open(plain, "rb") as p:
                f.write(p.read())
        subprocess.run(["zip", "-q", "-A", adjusted], check=True, stdout=subprocess.DEVNULL)


def main():
    out_dir = sys.argv[1]
    if os.path.isdir(out_dir):
        shutil.rmtree(out_dir)
    payload_dir = os.path.join(out_dir, "payloads")
    damaged_dir = os.path.join(out_dir, "damaged")
    os.makedirs(payload_dir)
    os.makedirs(damaged_dir)

    def write(path, data):
        with open(os.path.join(out_dir, path), "wb") as f:
            f.write(data)

    for name, data in PAYLOADS.items():
        write(os.path.join("payloads", name + ".bin"), data)

    methods, _ = write_archive(methods_entries())
    write("methods.zip", methods)
    # Small enough to seed the fuzzer, large enough for two input blocks per entry.
    blocks, _ = write_archive([{"name": b"stored.bin", "data": PAYLOADS["mixed-20000"], "method": 0},
                               {"name": b"deflated.bin", "data": PAYLOADS["mixed-20000"], "method": 8}])
    write("blocks.zip", blocks)
    write("methods_prefixed.zip", b"#!stub\n" + bytes(random.Random(4).getrandbits(8) for _ in range(993)) + methods)
    write("zipfile_descriptors.zip", zipfile_with_descriptors())
    infozip_archives(out_dir, payload_dir)

    # Comments move the end record away from the end of the file; the search covers the
    # last 65535 bytes, so 65513 (= 65535 - 22) is the longest comment that is found.
    for length in (60000, 65513, 65514):
        write("comment_%d.zip" % length, zipfile_archive(b"c" * length, ("text-5000",)))

    write("no_entries.zip", zipfile_archive(entries=()))
    write("no_entries_prefixed.zip", b"P" * 1000 + zipfile_archive(entries=()))
    odd, _ = odd_names_archive()
    write("odd_names.zip", odd)
    base, _ = write_archive(base_entries())
    write("base.zip", base)
    for name, data in damaged_archives().items():
        write(os.path.join("damaged", name + ".zip"), data)
    write("stamp", b"")


if __name__ == "__main__":
    main()
