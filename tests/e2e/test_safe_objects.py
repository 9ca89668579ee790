"""Jobs that name dangerous or careless objects: the program touches only what they name."""
import os
import shutil
import subprocess
import tempfile
import unittest

from program import ON_WINE, SEP, WINE_PREFIX, ProgramFolder

INVALID_ARGUMENT = "0x57" if ON_WINE else "0x16"


def job_file(*objects):
    """A job file with one job named "update" holding (source, target, action) objects."""
    body = "".join("<object><source>%s</source><target>%s</target><action>%s</action></object>" % o
                   for o in objects)
    return "<vormlift><job><name>update</name>%s</job></vormlift>" % body


def transfer_failed(verb, source, target, code):
    return ("Bei der Ausführung des Jobs 'update' konnte folgendes Objekt nicht %s werden:\n> Quelle: %s\n"
            "> Ziel: %s\n\nError Code: %s" % (verb, source, target, code))


def delete_failed(source, code):
    return ("Bei der Ausführung des Jobs 'update' konnte folgendes Objekt nicht gelöscht werden:\n"
            "> Quelle: %s\n\nError Code: %s" % (source, code))


class Objects(unittest.TestCase):
    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)

    def test_a_copy_or_move_into_itself_is_refused_and_ends(self):
        self.folder.write("app/program.txt", "P")
        self.folder.write("app/lib/x.dll", "X")
        for action, verb in (("copy", "kopiert"), ("move", "verschoben")):
            self.folder.write("Vormlift.xml", job_file(
                (".\\", ".\\backup\\old", action), (".\\app", ".\\app\\.\\backup", action)))
            before = self.folder.listing()
            result = self.folder.run("/silent", timeout=60)  # today's fault walked on for minutes
            self.assertEqual(result.records(), [
                transfer_failed(verb, self.folder.native("").rstrip(SEP), self.folder.native("backup/old"), INVALID_ARGUMENT),
                transfer_failed(verb, self.folder.native("app"), self.folder.native("app") + SEP + "." + SEP
                                + "backup", INVALID_ARGUMENT)])
            self.assertEqual(self.folder.listing(), before)

    def test_a_pattern_copies_each_match_under_its_own_name(self):
        for path, text in {"config.ini": "the user's", "update/readme.txt": "new readme",
                           "update/bin/config.ini": "shipped", "update/bin/app.dll": "v2"}.items():
            self.folder.write(path, text)
        self.folder.write("Vormlift.xml", job_file((".\\update\\*.*", ".\\", "")))
        result = self.folder.run("/silent")
        self.assertEqual(result.records(), [])
        listing = self.folder.listing()
        del listing["Vormlift.xml"]
        self.assertEqual(listing, {
            "config.ini": "the user's", "readme.txt": "new readme", "bin/config.ini": "shipped", "bin/app.dll": "v2",
            "update/readme.txt": "new readme", "update/bin/config.ini": "shipped", "update/bin/app.dll": "v2"})


@unittest.skipIf(ON_WINE, "permissions of a Linux user")
class UnreadableDirectory(unittest.TestCase):
    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("needs root to run the program as another user")

    def test_a_directory_that_cannot_be_read_is_reported_and_the_rest_is_transferred(self):
        os.chmod(self.folder.path, 0o755)
        for path in ("src/a.txt", "src/locked/b.txt", "src/z/c.txt"):
            self.folder.write(path, path)
        os.makedirs(self.folder.file("out"))
        for directory, dirs, files in os.walk(self.folder.path):
            for name in dirs + files:
                os.chown(os.path.join(directory, name), 65534, 65534)
        os.chmod(self.folder.file("src", "locked"), 0)
        for action, verb in (("copy", "kopiert"), ("move", "verschoben")):
            self.folder.write("Vormlift.xml", job_file((".\\src", ".\\out", action)))
            completed = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                        self.folder.exe, "/silent"], cwd=self.folder.path, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, timeout=60)
            self.assertEqual(completed.stderr.decode(), "vormlift: " + transfer_failed(
                verb, self.folder.native("src/locked"), self.folder.native("out/locked"), "0xD") + "\n")
            self.assertEqual(sorted(os.listdir(self.folder.file("out"))), ["a.txt", "z"])
        # What could not be read stays, and so does the directory that holds it.
        self.assertEqual(os.listdir(self.folder.file("src")), ["locked"])


@unittest.skipIf(ON_WINE, "a Linux root")
class LinuxRoot(unittest.TestCase):
    """The program in a root of its own (chroot), so that a fault would empty only that root."""

    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)
        if os.geteuid() != 0 or not shutil.which("chroot"):
            self.skipTest("needs root for chroot")
        libraries = subprocess.run(["ldd", self.folder.exe], stdout=subprocess.PIPE, text=True).stdout
        if "libasan" in libraries:
            self.skipTest("the sanitizer run time needs /proc, which the root of its own lacks")
        self.root = tempfile.mkdtemp(prefix="vormlift-root-")
        self.addCleanup(shutil.rmtree, self.root, True)
        for line in libraries.splitlines():
            path = next((word for word in line.split() if word.startswith("/")), None)
            if path:
                copy = os.path.join(self.root, path.lstrip("/"))
                os.makedirs(os.path.dirname(copy), exist_ok=True)
                shutil.copy2(path, copy)
        shutil.copy2(self.folder.exe, os.path.join(self.root, "vormlift"))
        os.makedirs(os.path.join(self.root, "data/app"))
        with open(os.path.join(self.root, "data/app/keep.txt"), "w") as f:
            f.write("kept")
        os.symlink("/", os.path.join(self.root, "data/to-root"))
        with open(os.path.join(self.root, "update.zip"), "wb") as f:
            f.write(b"PK\x05\x06" + bytes(18))  # an empty archive: unpacks to nothing, anywhere

    def tree(self):
        found = []
        for directory, dirs, files in os.walk(self.root):
            if directory == self.root and "state" in dirs:
                dirs.remove("state")  # the program's own state directory (job-file lock, journals)
            found += [os.path.relpath(os.path.join(directory, name), self.root) for name in dirs + files]
        return sorted(found)

    def test_no_spelling_of_the_root_is_deleted_and_no_archive_goes_there(self):
        roots = ["/", "..", "/data/..", "/data/app/../../..", "/data/to-root/.", "//."]
        with open(os.path.join(self.root, "Vormlift.xml"), "w") as f:
            f.write(job_file(*[(root, "", "delete") for root in roots], ("/update.zip", "", "unzip")))
        before = self.tree()
        completed = subprocess.run(["chroot", self.root, "/vormlift", "/silent"], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=60, env=dict(os.environ, XDG_STATE_HOME="/state"))
        records = completed.stderr.decode().split("vormlift: ")[1:]
        self.assertEqual([r.rstrip("\n") for r in records],
                         [delete_failed(root, INVALID_ARGUMENT) for root in roots] +
                         ["Bei der Ausführung des Jobs 'update' konnte die Quelldatei nicht entpackt werden:\n"
                          "> Quelle: /update.zip\n> Ziel: "])
        self.assertEqual(self.tree(), before)


@unittest.skipUnless(ON_WINE, "a Windows drive")
class WindowsDriveRoot(unittest.TestCase):
    """A drive letter of its own mapped onto a scratch folder, so that a fault would empty only that."""

    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)
        self.drive_root = tempfile.mkdtemp(prefix="vormlift-drive-")
        self.addCleanup(shutil.rmtree, self.drive_root, True)
        self.mapping = os.path.join(WINE_PREFIX, "dosdevices", "y:")
        if os.path.lexists(self.mapping):
            os.remove(self.mapping)
        os.symlink(self.drive_root, self.mapping)
        self.addCleanup(os.remove, self.mapping)
        os.makedirs(os.path.join(self.drive_root, "sub"))
        with open(os.path.join(self.drive_root, "sub", "keep.txt"), "w") as f:
            f.write("kept")

    def test_no_spelling_of_a_drive_root_is_deleted(self):
        roots = ["Y:\\", "Y:", "Y:/", "Y:\\sub\\..\\..", "Y:\\sub\\.\\.."]
        self.folder.write("Vormlift.xml", job_file(*[(root, "", "delete") for root in roots]))
        result = self.folder.run("/silent", timeout=60)
        # The job's paths lose their trailing separators before they are used.
        shown = [root.rstrip("\\") or root for root in roots]
        self.assertEqual(result.records(), [delete_failed(root, INVALID_ARGUMENT) for root in shown])
        self.assertEqual(os.listdir(self.drive_root), ["sub"])
        self.assertEqual(os.listdir(os.path.join(self.drive_root, "sub")), ["keep.txt"])


if __name__ == "__main__":
    unittest.main()
