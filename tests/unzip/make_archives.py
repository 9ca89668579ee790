#!/usr/bin/env python3
"""Writes the ZIP fixtures of the reader's and the unzip action's tests into a folder.

Usage: make_archives.py OUTPUT_DIR

Well-formed archives come from Python's zipfile, from Info-ZIP zip and from a small writer
below that gives full control over every header field; damaged archives are made by
patching the writer's output at the offsets it reports. payloads/NAME.bin hold the
expected contents of the entries; found/ holds copies of the archives in found/ beside this
script, inputs that once showed a fault.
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
    "text-2500000": text_payload(2500000, 6),  # larger than the action's write block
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
    dos (date and time), attributes (external), made_by (version made by, default 20: DOS),
    compressed (raw bytes to store instead)."""
    out = bytearray()
    layout = Layout()
    records = []
    for entry in entries:
        name, data, method = entry["name"], entry["data"], entry["method"]
        compressed = entry.get("compressed")
        if compressed is None:
            compressed = data if method == 0 else deflate_raw(data)
        crc = zlib.crc32(data)
        flags = (0x08 if entry.get("descriptor") else 0) | entry.get("flags", 0)
        dos = entry.get("dos", DOS_2021_07_15_13_45_58)
        time, date = dos & 0xFFFF, dos >> 16
        layout.local.append(len(out))
        local_crc, local_csize, local_usize = (0, 0, 0) if flags & 0x08 else (crc, len(compressed), len(data))
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, time, date,
                           local_crc, local_csize, local_usize, len(name), 0)
        out += name
        layout.data.append(len(out))
        out += compressed
        if flags & 0x08:
            out += struct.pack("<IIII", 0x08074B50, crc, len(compressed), len(data))
        records.append((name, entry.get("made_by", 20), flags, method, time, date, crc, len(compressed), len(data),
                        entry.get("attributes", 0), layout.local[-1]))
    directory_offset = len(out)
    for name, made_by, flags, method, time, date, crc, csize, usize, attributes, local in records:
        layout.central.append(len(out))
        out += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, made_by, 20, flags, method, time, date,
                           crc, csize, usize, len(name), 0, 0, 0, 0, attributes, local)
        out += name
    layout.end = len(out)
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(records), len(records),
                       len(out) - directory_offset, directory_offset, len(comment))
    out += comment
    return out, layout


def write_zip64_archive(entries, markers=True, prefix=b""):
    """A ZIP64 archive of stored entries (dicts with name and data): a ZIP64 end record and
    locator before the end record, whose counts, size and offset hold the markers. With
    `markers`, every entry's sizes (local and central) and local header offset hold the
    marker too and stand in a ZIP64 extra field (id 1), in the order the format fixes; a
    foreign extra block stands before it. `prefix` goes in front, not counted by the offsets."""
    out = bytearray(prefix)
    base = len(prefix)
    central = bytearray()
    foreign = struct.pack("<HH", 0x4242, 4) + b"\0\0\0\0"  # a block of another kind
    for entry in entries:
        name, data = entry["name"], entry["data"]
        crc = zlib.crc32(data)
        offset = len(out) - base
        if markers:
            local_extra = foreign + struct.pack("<HHQQ", 1, 16, len(data), len(data))
            out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, 0x6DEF, 0x52EF, crc,
                               0xFFFFFFFF, 0xFFFFFFFF, len(name), len(local_extra)) + name + local_extra
            central_extra = foreign + struct.pack("<HHQQQ", 1, 24, len(data), len(data), offset)
            central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 0, 0x6DEF, 0x52EF, crc,
                                   0xFFFFFFFF, 0xFFFFFFFF, len(name), len(central_extra), 0, 0, 0, 0,
                                   0xFFFFFFFF) + name + central_extra
        else:
            out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0x6DEF, 0x52EF, crc,
                               len(data), len(data), len(name), 0) + name
            central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0x6DEF, 0x52EF, crc,
                                   len(data), len(data), len(name), 0, 0, 0, 0, 0, offset) + name
        out += data
    directory_offset = len(out) - base
    out += central
    zip64_end = len(out) - base
    count = len(entries)
    out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, len(central), directory_offset)
    out += struct.pack("<IIQI", 0x07064B50, 0, zip64_end, 1)
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    return out


def crc32_of_zeros(count):
    """zlib.crc32(bytes(count)) without the bytes: the register times x^(8 count) modulo the
    polynomial, in the reflected bit order of the CRC-32."""
    def multiply(a, b):
        product, bit = 0, 1 << 31
        while a:
            if a & bit:
                product ^= b
                a ^= bit
            bit >>= 1
            b = (b >> 1) ^ 0xEDB88320 if b & 1 else b >> 1
        return product
    power, square, exponent = 1 << 31, 1 << 30, 8 * count  # x^0 and x^1
    while exponent:
        if exponent & 1:
            power = multiply(square, power)
        square = multiply(square, square)
        exponent >>= 1
    return multiply(power, 0xFFFFFFFF) ^ 0xFFFFFFFF


def write_sparse_zip64(path, name, size):
    """A ZIP64 archive of one stored entry of `size` zeros, written as a hole: a few kilobytes
    on disk, whatever the size."""
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, 0x6DEF, 0x52EF, crc32_of_zeros(size),
                        0xFFFFFFFF, 0xFFFFFFFF, len(name), 20) + name + struct.pack("<HHQQ", 1, 16, size, size)
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | 45, 45, 0, 0, 0x6DEF, 0x52EF,
                          crc32_of_zeros(size), 0xFFFFFFFF, 0xFFFFFFFF, len(name), 20, 0, 0, 0, 0o100644 << 16,
                          0) + name + struct.pack("<HHQQ", 1, 16, size, size)
    directory_offset = len(local) + size
    with open(path, "wb") as f:
        f.write(local)
        f.seek(directory_offset)
        f.write(central)
        zip64_end = directory_offset + len(central)
        f.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 1, 1, len(central), directory_offset))
        f.write(struct.pack("<IIQI", 0x07064B50, 0, zip64_end, 1))
        f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), 0xFFFFFFFF, 0))


def many_entries_archive(count):
    """More entries than 16 bits count, as Python's zipfile writes them (ZIP64 end records
    only): empty files, a hundred to a folder, and no directory entries."""
    return write_zip64_archive([{"name": b"d%03d/f%05d" % (i // 1000, i), "data": b""} for i in range(count)],
                               markers=False)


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
    variant("stored_compressed_larger", sizes(0, 5100, 5000))  # reaches into b.txt's local header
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
    # The same damage, then a name refused as soon as it is read, before a.txt's CRC-32 is tested:
    # the entry that failed first in the archive is the one that a failure names.
    variant("crc_then_refused_name", flip_stored,
            [base_entries()[0], {"name": b"../b.txt", "data": b"x", "method": 0}])

    def descriptor_relaxes(d, l):
        # Local sizes and CRC disagree, but bit 3 says they are in a descriptor.
        put16(d, l.local[1] + 6, 0x08)
        put32(d, l.local[1] + 14, 0)
        put32(d, l.local[1] + 18, 0)
        put32(d, l.local[1] + 22, 0)
    variant("local_descriptor_flag_only", descriptor_relaxes)
    archives.update(directory_damage_archives())
    archives.update(zip64_damage_archives())
    return archives


def zip64_damage_archives():
    """name -> bytes: ZIP64 end records that break a rule (over zip64_markers)."""
    entries = [{"name": b"first.txt", "data": b"first"}, {"name": b"second.txt", "data": b"second"}]
    good = write_zip64_archive(entries)
    locator = len(good) - 22 - 20
    record = locator - 56
    archives = {}

    def variant(name, patch):
        data = bytearray(good)
        patch(data)
        archives[name] = bytes(data)
    variant("zip64_record_signature", lambda d: put32(d, record, 0x06064B51))
    variant("zip64_other_disks", lambda d: put32(d, locator + 16, 3))
    variant("zip64_record_on_disk_1", lambda d: put32(d, record + 16, 1))
    variant("zip64_count_mismatch", lambda d: struct.pack_into("<Q", d, record + 32, 3))
    variant("zip64_count_above_records", lambda d: (struct.pack_into("<Q", d, record + 24, 3),
                                                    struct.pack_into("<Q", d, record + 32, 3)))
    variant("zip64_directory_past_end", lambda d: struct.pack_into("<Q", d, record + 48, 1 << 40))
    variant("zip64_offset_past_end", lambda d: struct.pack_into("<Q", d, d.rfind(b"second.txt") + 10 + 8 + 4 + 16,
                                                                1 << 62))
    return archives


def directory_damage_archives():
    """name -> bytes: central directories that the entry-by-entry walk reads without complaint
    (or only part-way) and that hide entries or let them share data."""
    archives = {}
    five = [{"name": b"e%d.txt" % i, "data": b"entry %d" % i, "method": 0} for i in range(5)]

    def counted(count):
        data, layout = write_archive(five)
        put16(data, layout.end + 8, count)
        put16(data, layout.end + 10, count)
        return bytes(data)
    # A count wrapped at 65536 looks like this: fewer records than the directory holds.
    archives["count_below_records"] = counted(2)
    archives["count_above_records"] = counted(6)

    # Twenty central records name one local header (the names have its length).
    zeros = bytes(100000)
    data, layout = write_archive([{"name": b"f00.bin", "data": zeros, "method": 8}])
    local = data[:layout.central[0]]
    record = data[layout.central[0]:layout.end]
    records = b"".join(record[:46] + b"f%02d.bin" % i for i in range(20))
    archives["shared_local_header"] = bytes(local + records + struct.pack(
        "<IHHHHIIH", 0x06054B50, 0, 0, 20, 20, len(records), len(local), 0))

    # Stored entries nested in each other: a.bin's data are b.bin's local header and data,
    # whose data are c.bin's. Each entry is sound on its own.
    inner = b"innermost data"
    chain = []  # (name, data) from the outside in
    content = inner
    pieces = []
    for name in (b"c.bin", b"b.bin", b"a.bin"):
        header = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0x6DEF, 0x52EF, zlib.crc32(content),
                             len(content), len(content), len(name), 0) + name
        chain.insert(0, (name, content))
        pieces.insert(0, header)
        content = header + content
    nested = bytearray(content)
    directory = bytearray()
    offset = 0
    for (name, entry_data), header in zip(chain, pieces):
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0x6DEF, 0x52EF,
                                 zlib.crc32(entry_data), len(entry_data), len(entry_data), len(name), 0, 0, 0, 0,
                                 0, offset) + name
        offset += len(header)
    archives["chained_overlap"] = bytes(nested + directory + struct.pack(
        "<IHHHHIIH", 0x06054B50, 0, 0, 3, 3, len(directory), len(nested), 0))

    # a.txt's local extra field, longer than its central record tells, holds b.txt whole:
    # by the central lengths alone a.txt would end well before b.txt begins.
    b_name, b_data, a_name, a_data = b"b.txt", b"hidden inside", b"a.txt", b"AAAA"
    b_record = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0x6DEF, 0x52EF, zlib.crc32(b_data),
                           len(b_data), len(b_data), len(b_name), 0) + b_name + b_data
    padding = 16
    extra = struct.pack("<HH", 0xCAFE, padding - 4 + len(b_record)) + bytes(padding - 4) + b_record
    a_record = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0x6DEF, 0x52EF, zlib.crc32(a_data),
                           len(a_data), len(a_data), len(a_name), len(extra)) + a_name + extra + a_data
    b_offset = 30 + len(a_name) + padding
    directory = b""
    for name, entry_data, offset in ((a_name, a_data, 0), (b_name, b_data, b_offset)):
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0x6DEF, 0x52EF,
                                 zlib.crc32(entry_data), len(entry_data), len(entry_data), len(name), 0, 0, 0, 0,
                                 0, offset) + name
    archives["local_extra_overlap"] = bytes(a_record + directory + struct.pack(
        "<IHHHHIIH", 0x06054B50, 0, 0, 2, 2, len(directory), len(a_record), 0))

    # The last entry's compressed size reaches 10 bytes into the central directory; a stored
    # entry delivers only its size, so the walk reads it without complaint.
    def into_directory(d, l):
        for at in (l.local[1] + 18, l.central[1] + 20):
            put32(d, at, get32(d, at) + 10)
    data, layout = write_archive([{"name": b"a.txt", "data": b"first", "method": 0},
                                  {"name": b"b.txt", "data": b"second", "method": 0}])
    into_directory(data, layout)
    archives["data_into_directory"] = bytes(data)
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


def dos_stamp(year, month, day, hour, minute, second):
    return ((year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) | (minute << 5) | (second // 2)


UNIX = (3 << 8) | 30      # version made by: Unix, format 3.0
DOS = 20                  # version made by: MS-DOS, format 2.0

# Names the unzip action refuses, each in its own archive between two good entries.
REFUSED_NAMES = [b"../evil.txt", b"a/../../escape.txt", b"sub/..", b"..", b"/absolute.txt",
                 b"\\backslash-absolute.txt", b"C:/drive.txt", b"C:drive-relative.txt", b"name:stream.txt",
                 b"..\\evil-back.txt", b"dir\\..\\..\\evil.txt", b"a/..\\b/../../c.txt", b"\\\\server\\share\\unc.txt",
                 b"/", b"", b"../", b"docs/../../up/"]


def action_archives():
    """name -> bytes: the unzip action's fixtures, under action/."""
    text, mixed = PAYLOADS["text-5000"], PAYLOADS["mixed-200000"]
    archives = {}
    archives["tree"] = write_archive([
        {"name": b"docs/", "data": b"", "method": 0, "attributes": 0x10},
        {"name": b"docs/readme.txt", "data": text, "method": 8, "dos": dos_stamp(2020, 2, 29, 23, 59, 58)},
        {"name": b"docs/sub/", "data": b"", "method": 0, "attributes": 0x10},
        {"name": b"docs/sub/mixed.bin", "data": mixed, "method": 8, "dos": dos_stamp(2001, 9, 9, 1, 46, 40)},
        {"name": b"empty.txt", "data": b"", "method": 0, "dos": dos_stamp(1999, 12, 31, 12, 0, 0)},
        {"name": b"top.txt", "data": b"x", "method": 0, "attributes": 0x20},
    ])[0]
    archives["no_directory_entry"] = write_archive([
        {"name": b"first.txt", "data": b"first", "method": 0},
        {"name": b"docs/readme.txt", "data": text, "method": 8},
        {"name": b"last.txt", "data": b"last", "method": 0},
    ])[0]
    # Unix modes (file type in the top bits) and DOS attributes, each with its own time.
    modes = [(b"rwxr-xr-x", UNIX, 0o100755), (b"rw-r--r--", UNIX, 0o100644), (b"rw-------", UNIX, 0o100600),
             (b"r--r--r--", UNIX, 0o100444), (b"setuid", UNIX, 0o104755), (b"setgid", UNIX, 0o102750),
             (b"sticky", UNIX, 0o101777), (b"no-type-bits", UNIX, 0o000640), (b"zero-mode", UNIX, 0),
             (b"link", UNIX, 0o120777), (b"dos-readonly", DOS, 0x01), (b"dos-archive", DOS, 0x20),
             (b"dos-readonly-hidden", DOS, 0x03), (b"unix-made-dos-bits", UNIX, (0o100755 << 16) | 0x01),
             (b"type-only", UNIX, 0o100000)]
    entries = []
    for index, (name, made_by, mode) in enumerate(modes):
        # A Unix mode goes into the high 16 bits; a value given above them is taken as it is.
        attributes = mode << 16 if made_by == UNIX and mode < 1 << 16 else mode
        entries.append({"name": name, "data": b"target" if name == b"link" else name, "method": 0,
                        "made_by": made_by, "attributes": attributes,
                        "dos": dos_stamp(2010 + index, 1 + index % 12, 1 + index, index, 2 * index, 2 * index)})
    archives["modes"] = write_archive(entries)[0]
    for index, name in enumerate(REFUSED_NAMES):
        archives["refused_%02d" % index] = write_archive([
            {"name": b"ok.txt", "data": b"ok", "method": 0},
            {"name": name, "data": b"" if name.endswith(b"/") else b"escaped", "method": 0},
            {"name": b"after.txt", "data": b"after", "method": 0},
        ])[0]
    archives["trailing_backslash"] = write_archive([
        {"name": b"ok.txt", "data": b"ok", "method": 0},
        {"name": b"folder\\", "data": b"", "method": 0},
        {"name": b"after.txt", "data": b"after", "method": 0},
    ])[0]
    archives["large"] = write_archive([
        {"name": b"large-deflated.bin", "data": PAYLOADS["text-2500000"], "method": 8},
        {"name": b"large-stored.bin", "data": PAYLOADS["text-2500000"], "method": 0},
    ])[0]
    archives.update(same_name_archives())
    # huge.bin declares 4 GiB - 1 bytes and holds 100,000 zeros.
    data, layout = write_archive([{"name": b"small.txt", "data": b"small", "method": 0},
                                  {"name": b"huge.bin", "data": bytes(100000), "method": 8}])
    for at in (layout.local[1] + 22, layout.central[1] + 24):
        put32(data, at, 0xFFFFFFFF)
    archives["declares_more_than_it_holds"] = bytes(data)
    archives["crowd"], archives["crowd_damaged"] = crowd_archives()
    archives["twice_read_only"] = twice_read_only_archive()
    # The longest name most file systems take: a temporary name beside it must fit too.
    archives["long_name"] = write_archive([{"name": b"n" * 255, "data": b"long", "method": 0}])[0]
    # Names taken as they are: on Linux a backslash is part of the file name.
    archives["backslash_names"] = write_archive([
        {"name": b"a\\b.txt", "data": b"one file", "method": 0},
        {"name": b"...", "data": b"three dots", "method": 0},
        {"name": b"x..y", "data": b"dots inside", "method": 0},
        {"name": b"./dot.txt", "data": b"dot", "method": 0},
    ])[0]
    archives["deep_without_directories"] = write_archive([
        {"name": b"a/b/c/one.txt", "data": b"one", "method": 0},
        {"name": b"a/b/two.txt", "data": b"two", "method": 8},
        {"name": b"x/y/three.txt", "data": b"three", "method": 0},
    ])[0]
    archives.update(name_encoding_archives())
    archives.update(zip64_archives())
    return archives


# Names as Windows' zip writer stores them: code page 437, no UTF-8 flag. "Größe ändern.txt"
# and "Übersicht/Maße.txt".
CP437_NAMES = [(b"Gr\x94\xe1e \x84ndern.txt", "Größe ändern.txt"),
               (b"\x9abersicht\\Ma\xe1e.txt", "Übersicht/Maße.txt")]


def name_encoding_archives():
    """Entry names in every encoding the tools write."""
    cp437 = [{"name": stored, "data": text.encode("utf-8"), "method": 0, "made_by": 0}
             for stored, text in CP437_NAMES]
    # Linux zip tools: UTF-8, unflagged; others flag it (bit 11).
    utf8 = [{"name": "Ärger.txt".encode("utf-8"), "data": b"unflagged", "method": 0},
            {"name": "Öl/Straße.txt".encode("utf-8"), "data": b"flagged", "method": 0, "flags": 0x0800}]
    return {"cp437_names": write_archive(cp437)[0], "utf8_names": write_archive(utf8)[0],
            # Two CP437 names that only a wrong reading makes one.
            "cp437_two_names": write_archive([{"name": b"\x84.txt", "data": b"ae", "method": 0},
                                              {"name": b"\x94.txt", "data": b"oe", "method": 0}])[0]}


def zip64_archives():
    """ZIP64 end records and extra fields; the same two entries with every field marked, in an
    archive with data in front that its offsets do count (zip -A) and do not count."""
    entries = [{"name": b"z64/first.txt", "data": b"first" * 100}, {"name": b"second.txt", "data": b"second"}]
    return {"zip64_markers": bytes(write_zip64_archive(entries)),
            "zip64_prefixed": bytes(write_zip64_archive(entries, prefix=b"MZ" + bytes(998))),
            "zip64_count_only": bytes(write_zip64_archive(entries, markers=False))}


def crowd_archives():
    """Many entries to unpack side by side: folders made in between, files of every size, stored
    and deflated, and one name given twice (the later entry wins). The damaged copy fails the
    CRC-32 of f3/e05.txt; folders and files after it must not stay."""
    rng = random.Random(7)
    entries = []
    for folder in range(6):
        entries.append({"name": b"f%d/" % folder, "data": b"", "method": 0, "attributes": 0x10})
        for index in range(12):
            size = rng.choice([0, 1, 700, 5000, 70000, 300000])
            entries.append({"name": b"f%d/e%02d.txt" % (folder, index), "data": text_payload(size, folder * 100 + index),
                            "method": rng.choice([0, 8]), "dos": dos_stamp(2015, 1 + folder, 1 + index, 10, index, 0)})
    entries.append({"name": b"f1/e03.txt", "data": b"given twice", "method": 0})
    crowd = write_archive(entries)[0]
    damaged = [dict(entry) for entry in entries]
    failing = next(entry for entry in damaged if entry["name"] == b"f3/e05.txt")
    failing["data"] = text_payload(5000, 9)
    failing["method"] = 0
    failing["compressed"] = bytes([failing["data"][0] ^ 1]) + failing["data"][1:]
    return crowd, write_archive(damaged)[0]


def same_name_archives():
    """A file and a directory of one name, or a path through a file, with a large file first so
    that it is still being unpacked when the later entries are claimed."""
    big = {"name": b"x", "data": text_payload(300000, 12), "method": 8}
    after = {"name": b"after.txt", "data": b"after", "method": 0}
    folder = lambda name: {"name": name, "data": b"", "method": 0, "attributes": 0x10}  # noqa: E731
    return {
        "file_then_directory": write_archive([big, folder(b"x/"), after])[0],
        "file_then_path_through": write_archive([big, folder(b"x/y/"), {"name": b"x/z", "data": b"z", "method": 0},
                                                 after])[0],
        "directory_then_file": write_archive([folder(b"x/"), big, after])[0],
        # A name of dots alone: Windows drops trailing dots, so it may name any place.
        "dots_file_then_directory": write_archive([dict(big, name=b"..."), folder(b".../"), after])[0],
    }


def twice_read_only_archive():
    """A read-only file given twice, the second time in other case: where read-only files are
    refused, the second entry fails, and after.txt is not unpacked."""
    return write_archive([
        {"name": b"ro.txt", "data": text_payload(300000, 11), "method": 8, "attributes": 0x01},
        {"name": b"RO.txt", "data": b"second", "method": 0},
        {"name": b"after.txt", "data": b"after", "method": 0},
    ])[0]


class BitWriter:
    """Deflate's bit order: fields from the least significant bit, Huffman codes from the most."""

    def __init__(self):
        self.bits = []

    def field(self, value, count):
        self.bits += [(value >> i) & 1 for i in range(count)]

    def code(self, value, count):
        self.bits += [(value >> i) & 1 for i in reversed(range(count))]

    def fixed_symbol(self, symbol):
        if symbol < 144:
            self.code(0x30 + symbol, 8)
        elif symbol < 256:
            self.code(0x190 + symbol - 144, 9)
        elif symbol < 280:
            self.code(symbol - 256, 7)
        else:
            self.code(0xC0 + symbol - 280, 8)

    def bytes(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(sum(bit << i for i, bit in enumerate(padded[at:at + 8])) for at in range(0, len(padded), 8))


def fixed_block_stream(literals, ending):
    """One final fixed-Huffman block of `literals` literals, then `ending`: "invalid" (the
    literal/length code 286), "too_far" (a match reaching before the first byte) or "cut"
    (the data simply end, with too few padding bits for an end-of-block code)."""
    writer = BitWriter()
    writer.field(1, 1)  # final block
    writer.field(1, 2)  # fixed Huffman codes
    for i in range(literals):
        writer.fixed_symbol(ord("a") + i % 26)
    if ending == "invalid":
        writer.fixed_symbol(286)
        writer.field(0, 16)
    elif ending == "too_far":
        writer.fixed_symbol(257)             # length 3
        writer.code(18, 5)                   # distances 513..768, 7 extra bits
        writer.field(literals + 1 - 513, 7)  # one byte before the start (literals 512..639)
        writer.field(0, 16)
    # "cut": 8-bit literals after the 3 header bits leave 5 zero bits of padding, two short
    # of the end-of-block code 0000000.
    return writer.bytes()


def late_damage_archives():
    """name -> bytes: deflated entries (large enough for the read-ahead) damaged at many
    places, for comparing reads ahead and in steps."""
    archives = {}
    payload = mixed_payload(150000, 7) + text_payload(150000, 8)
    compressed = deflate_raw(payload)
    entries = lambda data, **extra: [dict({"name": b"big.bin", "data": payload, "method": 8, "compressed": data},  # noqa: E731
                                          **extra),
                                     {"name": b"after.txt", "data": b"after", "method": 8}]
    rng = random.Random(9)
    for index in range(12):
        damaged = bytearray(compressed)
        at = rng.randrange(len(damaged) // 3, len(damaged))
        damaged[at] ^= 1 << rng.randrange(8)
        archives["flipped_%02d" % index] = write_archive(entries(bytes(damaged)))[0]
    for name, cut in (("cut_at_block", 16384), ("cut_after_block", 16385), ("cut_at_two_blocks", 32768),
                      ("cut_half", len(compressed) // 2), ("cut_last_byte", len(compressed) - 1)):
        archives[name] = write_archive(entries(compressed[:cut]))[0]
    # Damage that shows right at the end of a 512-byte chunk, early and beyond the bytes
    # that the read-ahead holds back: inflating in steps finds some of it one call earlier
    # than the bytes before it suggest.
    for literals in (512, 1024, 40960):
        for ending in ("invalid", "cut") + (("too_far",) if literals == 512 else ()):
            stream = fixed_block_stream(literals, ending)
            archives["%s_at_%d" % (ending, literals)] = write_archive([
                {"name": b"fixed.bin", "data": b"x" * (literals + 1000), "method": 8, "compressed": stream},
                {"name": b"after.txt", "data": b"after", "method": 0}])[0]
    # Cut two bits short of its end-of-block code, yet the size and CRC-32 of the literals: an
    # inflater that takes the bits after the data as zeros would finish it.
    literals = bytes(ord("a") + i % 26 for i in range(512))
    archives["cut_matching_crc"] = write_archive([
        {"name": b"fixed.bin", "data": literals, "method": 8, "compressed": fixed_block_stream(512, "cut")},
        {"name": b"after.txt", "data": b"after", "method": 0}])[0]
    # Central sizes that disagree with the stream (the local header agrees).
    for name, usize in (("size_smaller", len(payload) - 40000), ("size_larger", len(payload) + 1000),
                        ("size_smaller_by_one", len(payload) - 1)):
        data, layout = write_archive(entries(compressed))
        for at in (layout.local[0] + 22, layout.central[0] + 24):
            put32(data, at, usize)
        archives[name] = bytes(data)
    # A compressed size beyond the stream and beyond the end of the file.
    data, layout = write_archive(entries(compressed + b"\0" * 3))
    for at in (layout.local[0] + 18, layout.central[0] + 20):
        put32(data, at, len(compressed) + 100000)
    archives["compressed_past_end"] = bytes(data)
    # Trailing bytes after the deflate stream inside the compressed size.
    archives["trailing_bytes"] = write_archive(entries(compressed + b"\x07" * 20000))[0]
    return archives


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


# The tree that tools/*.zip hold: folders only implied by the files in them.
TOOL_TREE = {"app/bin/tool": b"#!/bin/sh\necho tool\n", "app/lib/plugins/one.so": text_payload(70000, 21),
             "app/readme.txt": b"Release 2\n", "top.txt": b"top"}


def tool_archives(out_dir):
    """tools/NAME.zip, as the tools that make update archives write them."""
    tools = os.path.join(out_dir, "tools")
    os.makedirs(tools)
    with tempfile.TemporaryDirectory() as work:
        for name, data in TOOL_TREE.items():
            os.makedirs(os.path.join(work, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
        # Info-ZIP without directory entries.
        subprocess.run(["zip", "-q", "-r", "-D", "-X", os.path.join(tools, "infozip_D.zip"), "."], cwd=work,
                       check=True)
        # Streamed: the size is unknown while the entry is written (ZIP64 marker sizes).
        with open(os.path.join(work, "app", "readme.txt"), "rb") as stdin:
            subprocess.run(["zip", "-q", os.path.join(tools, "infozip_streamed.zip"), "-"], stdin=stdin, check=True)
    with zipfile.ZipFile(os.path.join(tools, "zipfile_no_dirs.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in TOOL_TREE.items():
            archive.writestr(zipfile.ZipInfo(name, (2021, 7, 15, 13, 45, 58)), data, zipfile.ZIP_DEFLATED)
    with open(os.path.join(tools, "many_entries.zip"), "wb") as f:
        f.write(many_entries_archive(MANY_ENTRIES))


MANY_ENTRIES = 65536 + 1000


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
    tool_archives(out_dir)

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
    os.makedirs(os.path.join(out_dir, "action"))
    for name, data in action_archives().items():
        write(os.path.join("action", name + ".zip"), data)
    os.makedirs(os.path.join(out_dir, "late"))
    for name, data in late_damage_archives().items():
        write(os.path.join("late", name + ".zip"), data)
    # Inputs that found faults (fuzzer findings, reports), kept as they came.
    found = os.path.join(os.path.dirname(os.path.abspath(__file__)), "found")
    shutil.copytree(found, os.path.join(out_dir, "found"))
    write("stamp", b"")


if __name__ == "__main__":
    main()
