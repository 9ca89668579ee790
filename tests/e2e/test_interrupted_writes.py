"""The real program killed (kill -9) in the middle of a large copy and of a large unzip: every
file under its final name is missing, complete or still the old one; the next run finishes
the job and leaves no temporary file behind."""
import io
import os
import re
import signal
import subprocess
import time
import unittest
import zipfile

from program import ON_WINE, ProgramFolder

# What the program writes a file under until it is complete.
TEMPORARY = re.compile(r"^\..*\.vormlift-\d+-[0-9a-z]{7,}$")
FILES = 24
SIZE = 4 << 20  # bytes of each file


def content(name, version):
    """The bytes of one version of a file: random, so that no part passes for another."""
    head = ("%s of %s\n" % (version, name)).encode()
    return head + os.urandom(SIZE - len(head))


class InterruptedWrites(unittest.TestCase):
    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)
        # Half of the files exist in an old version; the rest are new. Two folders, so that
        # each is looked at for leftovers.
        self.names = ["part%d/file%02d.bin" % (i * 2 // FILES, i) for i in range(FILES)]
        self.new = {name: content(name, "new") for name in self.names}
        self.old = {name: content(name, "old") for name in self.names[::2]}
        for name, data in self.old.items():
            self.folder.write("app/" + name, data, "wb")

    def job(self, source, action):
        return ("<vormlift><job><name>Update</name><object><source>.\\%s</source><target>.\\app</target>"
                "<action>%s</action></object></job></vormlift>" % (source, action))

    def start(self):
        environment = dict(os.environ)
        environment.pop("DISPLAY", None)
        return subprocess.Popen(self.folder.command(["/silent"]), cwd=self.folder.path, env=environment,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def on_disk(self):
        """{path below app: bytes} of every file there, temporary ones included."""
        found = {}
        for directory, _, files in os.walk(self.folder.file("app")):
            for name in files:
                path = os.path.join(directory, name)
                with open(path, "rb") as f:
                    found[os.path.relpath(path, self.folder.file("app")).replace(os.sep, "/")] = f.read()
        return found

    def changed(self):
        """True once the run has given at least one file its new content."""
        for name in self.names:
            try:
                with open(self.folder.file("app", *name.split("/")), "rb") as f:
                    if f.read(40) == self.new[name][:40]:
                        return True
            except OSError:
                pass
        return False

    def kill_midway(self):
        """Starts the program and kills it as soon as the first file has its new content. The
        program is stopped while the test looks and let go on between looks: on a
        busy machine the test may get no time for a while, and the program must not use it to
        finish unseen."""
        process = self.start()
        deadline = time.monotonic() + 60
        running = True
        while running and time.monotonic() < deadline:
            process.send_signal(signal.SIGSTOP)
            _, status = os.waitpid(process.pid, os.WUNTRACED)
            running = os.WIFSTOPPED(status)
            if not running:
                process.returncode = os.waitstatus_to_exitcode(status)
            elif self.changed():
                break
            else:
                process.send_signal(signal.SIGCONT)
        if running:
            process.send_signal(signal.SIGKILL)
            process.wait(timeout=30)
        self.assertTrue(running, "the run ended before it could be killed")

    def check_no_fragment(self):
        """Each file is missing (new ones only), complete, or the old one whole."""
        found = self.on_disk()
        written = 0
        for name in self.names:
            data = found.pop(name, None)
            if data is None:
                self.assertNotIn(name, self.old, "an old file is gone")
            elif data == self.new[name]:
                written += 1
            else:
                self.assertTrue(data == self.old.get(name), "%s is a fragment (%d bytes)" % (name, len(data)))
        self.assertGreater(written, 0)
        self.assertLess(written, FILES, "the kill came after the last file")
        for name in found:
            self.assertRegex(name.split("/")[-1], TEMPORARY)  # nothing else was made

    def finish_and_check(self):
        result = self.folder.run("/silent")
        self.assertEqual(result.code, 0)
        self.assertEqual(self.on_disk(), self.new)  # no temporary name is left

    def test_a_killed_copy_leaves_no_fragment(self):
        for name, data in self.new.items():
            self.folder.write("update/" + name, data, "wb")
        self.folder.write("Vormlift.xml", self.job("update", "copy"))
        self.kill_midway()
        self.check_no_fragment()
        self.finish_and_check()

    def test_a_killed_unzip_leaves_no_fragment(self):
        sink = io.BytesIO()
        with zipfile.ZipFile(sink, "w", zipfile.ZIP_STORED) as archive:
            for name in self.names:
                folder = name.split("/")[0] + "/"
                if folder not in archive.namelist():
                    archive.writestr(folder, "")
                archive.writestr(name, self.new[name])
        self.folder.write("update.zip", sink.getvalue(), "wb")
        self.folder.write("Vormlift.xml", self.job("update.zip", "unzip"))
        self.kill_midway()
        self.check_no_fragment()
        self.finish_and_check()


if __name__ == "__main__":
    unittest.main()
