#!/usr/bin/env python3
"""Writes the unpacking benchmark's archives into a folder, from a fixed seed:

  small.zip        about 20,000 small text files, 80 MB, in 200 folders
  large.zip        four large files, 600 MB of mixed content (text, random bytes, zeros, tables)
  large-stored.zip the same four files stored, not compressed
  app.zip          about 300 files, 150 MB, like an application update: programs and libraries,
                   resources, text, a few data files
  zip64.zip        70,000 small files, 100 MB: more entries than 16 bits count, so ZIP64 end
                   records, and every local header with a ZIP64 extra field

Every folder has its own directory entry before its files (as Info-ZIP zip writes them), and
every file has its own time stamp. Usage: make_unzip_archives.py OUTPUT_DIR
"""

import datetime
import os
import random
import sys
import zipfile

WORDS = ("update archive entry stored deflated window buffer central local header record version "
         "condition job file directory target source balloon tray close wait open the of and to in "
         "is for on with as by this that from configuration value settings application").split()


def text_pool(rng, size):
    words = []
    length = 0
    while length < size:
        word = rng.choice(WORDS)
        if rng.random() < 0.08:
            word += "\n"
        words.append(word)
        length += len(word) + 1
    return " ".join(words).encode()[:size]


class Content:
    """Cheap content of several kinds, cut from pools made once."""

    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.text = text_pool(self.rng, 8 << 20)
        self.noise = self.rng.randbytes(16 << 20)

    def slice(self, pool, size):
        start = self.rng.randrange(0, len(pool) - size)
        return pool[start:start + size]

    def text_bytes(self, size):
        return self.slice(self.text, size)

    def random_bytes(self, size):
        return self.slice(self.noise, size)

    def table(self, size):
        rows = []
        length = 0
        while length < size:
            row = b"%08d;%s;%d.%02d\n" % (self.rng.randrange(10 ** 8), self.rng.choice(WORDS).encode(),
                                          self.rng.randrange(10000), self.rng.randrange(100))
            rows.append(row)
            length += len(row)
        return b"".join(rows)[:size]

    def program(self, size):
        """Code-like: short repeated patterns with noise, compresses to about half."""
        parts = []
        length = 0
        while length < size:
            piece = self.random_bytes(self.rng.randrange(16, 200)) if self.rng.random() < 0.4 else \
                self.slice(self.text, self.rng.randrange(16, 400))
            parts.append(piece)
            length += len(piece)
        return b"".join(parts)[:size]

    def mixed(self, size):
        parts = []
        length = 0
        kinds = (self.text_bytes, self.random_bytes, self.table, lambda n: bytes(n))
        while length < size:
            n = min(self.rng.randrange(64 << 10, 4 << 20), size - length)
            parts.append(self.rng.choice(kinds)(n))
            length += n
        return b"".join(parts)


def write(path, files, method, seed):
    """files: (name, bytes) in order; folders get entries before their first file."""
    rng = random.Random(seed)
    stamp = datetime.datetime(2024, 5, 17, 9, 30, 0)
    made = set()
    with zipfile.ZipFile(path, "w", method, compresslevel=6) as archive:
        for name, data in files:
            parts = name.split("/")[:-1]
            for depth in range(1, len(parts) + 1):
                folder = "/".join(parts[:depth]) + "/"
                if folder not in made:
                    made.add(folder)
                    info = zipfile.ZipInfo(folder, stamp.timetuple()[:6])
                    info.external_attr = (0o40755 << 16) | 0x10
                    archive.writestr(info, b"")
            # Distinct stamps, a few seconds apart, as files of a real build have.
            stamp += datetime.timedelta(seconds=2 * rng.randrange(1, 4))
            info = zipfile.ZipInfo(name, stamp.timetuple()[:6])
            info.external_attr = 0o100644 << 16
            info.compress_type = method
            archive.writestr(info, data)


def small_files(content):
    rng = random.Random(1)
    for i in range(20000):
        yield "docs/%03d/%05d.txt" % (i // 100, i), content.text_bytes(rng.randrange(1000, 7000))


def large_files(content):
    for i in range(4):
        yield "data/part%d.bin" % i, content.mixed(150 << 20)


def app_files(content):
    rng = random.Random(3)
    yield "app/program", content.program(24 << 20)
    for i in range(40):
        yield "app/lib/lib%02d.so" % i, content.program(rng.randrange(200 << 10, 3 << 20))
    for i in range(200):
        kind = rng.choice((content.text_bytes, content.table, content.random_bytes))
        yield "app/res/%s/r%03d.dat" % (rng.choice(("icons", "i18n", "ui", "help")), i), kind(rng.randrange(2000, 300000))
    for i in range(50):
        yield "app/doc/page%02d.html" % i, content.text_bytes(rng.randrange(5000, 60000))
    for i in range(6):
        yield "app/data/set%d.bin" % i, content.mixed(rng.randrange(4 << 20, 10 << 20))


def write_zip64(path, content, seed):
    """70,000 small files in 700 folders, each written as a stream of unknown size would be
    (ZIP64 extra fields in the local headers); no directory entries, as zip -D writes them."""
    rng = random.Random(seed)
    stamp = datetime.datetime(2024, 5, 17, 9, 30, 0)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
        for i in range(70000):
            stamp += datetime.timedelta(seconds=2)
            info = zipfile.ZipInfo("many/%03d/%05d.txt" % (i // 100, i), stamp.timetuple()[:6])
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with archive.open(info, "w", force_zip64=True) as entry:
                entry.write(content.text_bytes(rng.randrange(300, 2500)))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    content = Content(2024)
    write(os.path.join(out, "small.zip"), small_files(content), zipfile.ZIP_DEFLATED, 10)
    write(os.path.join(out, "app.zip"), app_files(content), zipfile.ZIP_DEFLATED, 11)
    # The same four files deflated and stored: content of its own seed gives the same bytes.
    write(os.path.join(out, "large.zip"), large_files(Content(2025)), zipfile.ZIP_DEFLATED, 12)
    write(os.path.join(out, "large-stored.zip"), large_files(Content(2025)), zipfile.ZIP_STORED, 12)
    write_zip64(os.path.join(out, "zip64.zip"), content, 13)


if __name__ == "__main__":
    main()
