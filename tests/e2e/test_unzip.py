"""The unzip object of a job, run by the real program on update archives made here."""
import io
import os
import stat
import time
import unittest
import zipfile

from program import ON_WINE, SEP, ProgramFolder

STAMP = (2022, 3, 4, 5, 6, 8)

# The update: a directory entry before each file in it, deflated and stored files, one empty.
UPDATE = [
    ("bin/", None, zipfile.ZIP_STORED, 0),
    ("bin/tool", "#!/bin/sh\necho tool\n", zipfile.ZIP_DEFLATED, 0o100755 << 16),
    ("bin/app.cfg", "version=2\n" * 2000, zipfile.ZIP_DEFLATED, 0),
    ("readme.txt", "Release 2\n", zipfile.ZIP_STORED, 0),
    ("empty.txt", "", zipfile.ZIP_STORED, 0),
]

JOB = """<?xml version="1.0" encoding="UTF-8"?>
<vormlift>
  <job>
    <name>Update</name>
    <object><source>.\\update.zip</source><target>.\\app</target><action>unzip</action></object>
    <object><source>.\\damaged.zip</source><target>.\\other\\place</target><action>UNZIP</action></object>
    <object><source>.\\app\\readme.txt</source><target>.\\copied.txt</target></object>
  </job>
</vormlift>
"""


def archive(entries):
    sink = io.BytesIO()
    with zipfile.ZipFile(sink, "w") as zf:
        for name, content, method, attributes in entries:
            info = zipfile.ZipInfo(name, STAMP)
            info.compress_type = method
            info.external_attr = attributes
            zf.writestr(info, content or "")
    return sink.getvalue()


def damaged_archive():
    """first.txt, then second.txt whose deflated data has one byte changed."""
    data = bytearray(archive([("first.txt", "first\n", zipfile.ZIP_STORED, 0),
                              ("second.txt", "second " * 3000, zipfile.ZIP_DEFLATED, 0)]))
    with zipfile.ZipFile(io.BytesIO(bytes(data))) as zf:
        info = zf.getinfo("second.txt")
    local = info.header_offset
    name_length = int.from_bytes(data[local + 26:local + 28], "little")
    extra_length = int.from_bytes(data[local + 28:local + 30], "little")
    start = local + 30 + name_length + extra_length
    data[start + info.compress_size // 2] ^= 0x55
    return bytes(data)


class Unzip(unittest.TestCase):
    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)

    def path(self, relative):
        if ON_WINE:
            return self.folder.native(relative)
        return self.folder.path + SEP + relative.replace("/", SEP)

    def test_update_is_unpacked_and_a_damaged_archive_is_reported(self):
        self.folder.write("update.zip", archive(UPDATE), "wb")
        self.folder.write("damaged.zip", damaged_archive(), "wb")
        self.folder.write("app/readme.txt", "Release 1\n")      # replaced
        self.folder.write("app/settings.ini", "mine\n")         # not in the archive: kept
        self.folder.write("other/place/second.txt", "older\n")  # its entry fails: kept
        self.folder.write("Vormlift.xml", JOB)

        result = self.folder.run("/silent")
        self.assertEqual((result.code, result.stdout), (1, ""))
        message = ("Bei der Ausführung des Jobs 'update' konnte die Quelldatei nicht entpackt werden:\n"
                   "> Quelle: %s\n> Ziel: %s" % (self.path("damaged.zip"), self.path("other/place")))
        self.assertEqual(result.records(), [message])

        self.assertEqual(self.folder.listing("app"), {
            "bin/tool": "#!/bin/sh\necho tool\n",
            "bin/app.cfg": "version=2\n" * 2000,
            "readme.txt": "Release 2\n",
            "empty.txt": "",
            "settings.ini": "mine\n",
        })
        stamp = time.mktime(STAMP + (0, 0, -1))
        for name in ("bin/tool", "bin/app.cfg", "readme.txt", "empty.txt"):
            self.assertEqual(os.stat(self.folder.file("app", *name.split("/"))).st_mtime, stamp, name)
        if not ON_WINE:
            mode = stat.S_IMODE(os.stat(self.folder.file("app", "bin", "tool")).st_mode)
            self.assertEqual(mode, 0o755)
        # The damaged archive: the entry before the damage is unpacked, the damaged one keeps
        # the older file, and nothing else is left in the folder.
        self.assertEqual(self.folder.listing("other/place"), {"first.txt": "first\n", "second.txt": "older\n"})
        # The object after the failed one still ran.
        self.assertEqual(self.folder.read("copied.txt"), "Release 2\n")

    def test_missing_archive_and_refused_names_are_reported_alike(self):
        self.folder.write("evil.zip", archive([("fine.txt", "fine", zipfile.ZIP_STORED, 0),
                                               ("../escaped.txt", "escaped", zipfile.ZIP_STORED, 0)]), "wb")
        self.folder.write("Vormlift.xml", """<vormlift><job><name>Evil</name>
            <object><source>.\\evil.zip</source><target>.\\app</target><action>unzip</action></object>
            <object><source>.\\missing.zip</source><target>.\\app</target><action>unzip</action></object>
            </job></vormlift>""")
        result = self.folder.run("/silent")
        template = ("Bei der Ausführung des Jobs 'evil' konnte die Quelldatei nicht entpackt werden:\n"
                    "> Quelle: %s\n> Ziel: %s")
        self.assertEqual(result.records(), [template % (self.path("evil.zip"), self.path("app")),
                                            template % (self.path("missing.zip"), self.path("app"))])
        self.assertEqual(self.folder.listing("app"), {"fine.txt": "fine"})
        self.assertFalse(os.path.exists(self.folder.file("escaped.txt")))


if __name__ == "__main__":
    unittest.main()
