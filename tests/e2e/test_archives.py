"""Archives as the tools that make them write them, unpacked by the real program and held
against bsdtar's result; the sha256 check of an object's source; paths longer than 260
characters."""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

from program import ON_WINE, ProgramFolder

sys.path.insert(0, os.path.join(os.environ.get("VORMLIFT_SOURCE_DIR", ".."), "tests", "unzip"))
import make_archives  # noqa: E402  (the fixtures' writer)

BSDTAR = shutil.which("bsdtar")


def tree(root):
    """{relative path with '/': bytes, or None for a directory}."""
    found = {}
    for directory, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(directory, name)
            key = os.path.relpath(path, root).replace(os.sep, "/")
            if os.path.isdir(path):
                found[key + "/"] = None
            else:
                with open(path, "rb") as f:
                    found[key] = f.read()
    return found


def job_file(objects, name="Archives"):
    """objects: (source, target, action, sha256 or None)."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<vormlift>", "  <job>", "    <name>%s</name>" % name]
    for source, target, action, digest in objects:
        lines.append("    <object><source>%s</source><target>%s</target><action>%s</action>%s</object>" % (
            source, target, action, "<sha256>%s</sha256>" % digest if digest else ""))
    lines += ["  </job>", "</vormlift>", ""]
    return "\n".join(lines)


class ArchivesOfTheTools(unittest.TestCase):
    """Each archive unpacked by the program and by bsdtar: the same tree, byte for byte."""

    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)

    def unpack_all(self, archives):
        """archives: name -> bytes; unpacks each into out/NAME in one run that reports nothing."""
        objects = []
        for name, data in archives.items():
            self.folder.write("archives/%s.zip" % name, data, "wb")
            objects.append(("." + "\\archives\\%s.zip" % name, ".\\out\\" + name, "unzip", None))
        self.folder.write("Vormlift.xml", job_file(objects))
        result = self.folder.run("/silent")
        self.assertEqual((result.code, result.records()), (0, []))

    def test_tool_archives_unpack_as_bsdtar_unpacks_them(self):
        if not BSDTAR:
            self.skipTest("bsdtar is not installed (Debian package libarchive-tools)")
        with tempfile.TemporaryDirectory() as work:
            make_archives.tool_archives(work)
            archives = {}
            for name in ("infozip_D", "infozip_streamed", "zipfile_no_dirs"):
                with open(os.path.join(work, "tools", name + ".zip"), "rb") as f:
                    archives[name] = f.read()
        archives["cp437_names"] = make_archives.name_encoding_archives()["cp437_names"]
        archives["utf8_names"] = make_archives.name_encoding_archives()["utf8_names"]
        archives["backslash_names"] = make_archives.write_archive([
            {"name": b"sub\\file.txt", "data": b"one file", "method": 0},
            {"name": b"sub\\deeper\\", "data": b"", "method": 0},
            {"name": b"other\\x.txt", "data": b"x", "method": 8}])[0]
        # Every payload deflated (small and large entries, inflated whole) and stored.
        archives["payloads"] = make_archives.write_archive([
            {"name": ("%s/%s.bin" % (folder, payload)).encode(), "data": data, "method": method}
            for payload, data in make_archives.PAYLOADS.items()
            for folder, method in (("deflated", 8), ("stored", 0))])[0]
        self.unpack_all(archives)
        for name, data in archives.items():
            with self.subTest(archive=name):
                expected_dir = os.path.join(self.folder.path, "bsdtar", name)
                os.makedirs(expected_dir)
                archive = os.path.join(self.folder.path, "archives", name + ".zip")
                # Names without the UTF-8 flag that are no UTF-8 are code page 437.
                options = ["--options", "hdrcharset=CP437"] if name == "cp437_names" else []
                subprocess.run([BSDTAR] + options + ["-xf", archive, "-C", expected_dir], check=True,
                               env=dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8"))
                expected = tree(expected_dir)
                self.assertTrue(expected)
                self.assertEqual(tree(self.folder.file("out", name)), expected)
        self.assertEqual(tree(self.folder.file("out", "cp437_names")), {
            "Größe ändern.txt": "Größe ändern.txt".encode(), "Übersicht/": None,
            "Übersicht/Maße.txt": "Übersicht/Maße.txt".encode()})

    def test_more_entries_than_sixteen_bits_count(self):
        if ON_WINE:
            self.skipTest("66,536 files take minutes under Wine; the reader's unit test covers the count there")
        count = make_archives.MANY_ENTRIES
        self.unpack_all({"many": make_archives.many_entries_archive(count)})
        found = tree(self.folder.file("out", "many"))
        self.assertEqual(len([key for key in found if not key.endswith("/")]), count)
        self.assertIn("d066/f66535", found)


class EntryBeyondFourGiB(unittest.TestCase):
    SIZE = (4 << 30) + 4096

    def test_sparse_entry_of_over_four_gib(self):
        # About 15 s natively; under Wine (about 100 s) and the sanitizer build only when asked
        # for. The reader's unit test reads a 5 GiB entry's records everywhere.
        if (ON_WINE or os.environ.get("VORMLIFT_SANITIZED")) and not os.environ.get("VORMLIFT_LARGE_TESTS"):
            self.skipTest("4 GiB take minutes here; set VORMLIFT_LARGE_TESTS=1 to run it")
        folder = ProgramFolder()
        self.addCleanup(folder.cleanup)
        free = shutil.disk_usage(folder.path).free
        if free < self.SIZE + (2 << 30):
            self.skipTest("%d bytes free: the entry needs 4 GiB and 2 GiB to spare" % free)
        make_archives.write_sparse_zip64(folder.file("big.zip"), b"big.bin", self.SIZE)
        folder.write("Vormlift.xml", job_file([(".\\big.zip", ".\\out", "unzip", None)]))
        result = folder.run("/silent", timeout=600)
        self.assertEqual((result.code, result.records()), (0, []))
        path = folder.file("out", "big.bin")
        self.assertEqual(os.path.getsize(path), self.SIZE)
        with open(path, "rb") as f:
            f.seek(self.SIZE - 8192)
            self.assertEqual(f.read(), bytes(8192))
        self.assertEqual(os.listdir(folder.file("out")), ["big.bin"])


class Sha256OfSources(unittest.TestCase):
    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)

    def test_matching_sources_are_used_and_others_write_nothing(self):
        archive = make_archives.write_archive([{"name": b"app/readme.txt", "data": b"Release 2\n", "method": 8}])[0]
        self.folder.write("update.zip", archive, "wb")
        self.folder.write("tool.exe", b"new tool", "wb")
        self.folder.write("app/tool.exe", b"old tool", "wb")
        good_zip = hashlib.sha256(archive).hexdigest().upper()  # any case
        good_tool = hashlib.sha256(b"new tool").hexdigest()
        bad = "0" * 64
        self.folder.write("Vormlift.xml", job_file([
            (".\\update.zip", ".\\unpacked", "unzip", good_zip),
            (".\\update.zip", ".\\refused", "unzip", bad),
            (".\\tool.exe", ".\\app\\tool.exe", "copy", bad),
            (".\\tool.exe", ".\\app\\copied.exe", "copy", good_tool),
        ], name="Update"))
        result = self.folder.run("/silent")
        template = ("Bei der Ausführung des Jobs 'update' stimmt die Prüfsumme (SHA-256) folgender Quelldatei nicht "
                    "mit der erwarteten überein; das Objekt wurde nicht ausgeführt:\n"
                    "> Quelle: %s\n> Erwartet: %s\n> Gefunden: %s")
        self.assertEqual(result.records(), [
            template % (self.folder.native("update.zip"), bad, good_zip.lower()),
            template % (self.folder.native("tool.exe"), bad, good_tool)])
        self.assertEqual(tree(self.folder.file("unpacked")), {"app/": None, "app/readme.txt": b"Release 2\n"})
        self.assertFalse(os.path.exists(self.folder.file("refused")))  # not even the target directory
        self.assertEqual(tree(self.folder.file("app")), {"tool.exe": b"old tool", "copied.exe": b"new tool"})


    def test_sources_that_name_no_plain_file_and_blank_values_copy_nothing(self):
        self.folder.write("real.txt", b"real", "wb")
        digest = hashlib.sha256(b"real").hexdigest()
        cases = [(".\\*.txt", digest, "0x57" if ON_WINE else "0x16"),  # a pattern
                 (".\\real.txt", "", "0x57" if ON_WINE else "0x16"),  # blank
                 (".\\real.txt", "  ", "0x57" if ON_WINE else "0x16")]  # whitespace alone
        if not ON_WINE:
            os.symlink("real.txt", self.folder.file("link.txt"))
            cases += [(".\\link.txt", digest, "0x16"),  # a link: checked through, it would be copied as a link
                      ("/dev/zero", digest, "0x16")]  # a device
        objects = ["<object><source>%s</source><target>.\\out\\%d</target><sha256>%s</sha256></object>"
                   % (source, i, value) for i, (source, value, _) in enumerate(cases)]
        self.folder.write("Vormlift.xml", "<vormlift><job><name>u</name>%s</job></vormlift>" % "".join(objects))
        result = self.folder.run("/silent")
        template = ("Bei der Ausführung des Jobs 'u' konnte die Prüfsumme (SHA-256) folgender Quelldatei nicht "
                    "geprüft werden; das Objekt wurde nicht ausgeführt:\n> Quelle: %s\n> Erwartet: %s\n\n"
                    "Error Code: %s")
        native = [source if source.startswith("/") else self.folder.native(source[2:].replace("\\", "/"))
                  for source, _, _ in cases]
        self.assertEqual(result.records(), [template % (path, value.strip(), code)
                                            for path, (_, value, code) in zip(native, cases)])
        self.assertEqual(result.code, 1)
        self.assertFalse(os.path.exists(self.folder.file("out")))


class LongPaths(unittest.TestCase):
    """A folder 400 characters deep below the program's folder."""

    def test_copy_move_delete_and_unzip_into_a_400_character_folder(self):
        folder = ProgramFolder()
        self.addCleanup(folder.cleanup)
        parts = ["p%02d-%s" % (i, "x" * 45) for i in range(8)]  # 8 x 49 + separators
        deep = "/".join(parts)
        self.assertGreaterEqual(len(folder.native(deep)), 400)
        archive = make_archives.write_archive([{"name": b"lib/" + b"n" * 80 + b".dll", "data": b"library",
                                                "method": 8}])[0]
        folder.write("update.zip", archive, "wb")
        folder.write("one.txt", "one")
        folder.write("two.txt", "two")
        folder.write("gone.txt", "gone")
        back = deep.replace("/", "\\")
        folder.write("Vormlift.xml", job_file([
            (".\\one.txt", ".\\%s\\one.txt" % back, "copy", None),
            (".\\two.txt", ".\\%s\\two.txt" % back, "move", None),
            (".\\gone.txt", ".\\%s\\gone.txt" % back, "copy", None),
            (".\\%s\\gone.txt" % back, "", "delete", None),
            (".\\update.zip", ".\\%s" % back, "unzip", None),
            # Once more over its own result: the temporary name beside the file is longer still.
            (".\\update.zip", ".\\%s" % back, "unzip", None),
            (".\\%s\\one.txt" % back, ".\\back\\one.txt", "move", None),
        ]))
        result = folder.run("/silent")
        self.assertEqual((result.code, result.records()), (0, []))
        target = folder.file(*parts)
        self.assertEqual(tree(target), {"two.txt": b"two", "lib/": None,
                                        "lib/" + "n" * 80 + ".dll": b"library"})
        self.assertEqual(tree(folder.file("back")), {"one.txt": b"one"})
        self.assertFalse(os.path.exists(folder.file("two.txt")))


if __name__ == "__main__":
    unittest.main()
