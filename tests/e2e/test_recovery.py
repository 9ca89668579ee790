"""What the next start undoes of a job that rolls back and whose run was killed: only what the
job itself made, at the places the job named, wherever the next start is made from.

The run is held at a question on its terminal (its second object fails and asks OK/Cancel),
with the first object's file in place and its journal open, and killed there."""
import os
import pty
import select
import shutil
import signal
import subprocess
import tempfile
import unittest

from program import ON_WINE, ProgramFolder

CAPTION = "vormlift"


@unittest.skipIf(ON_WINE, "a terminal of its own is Linux's")
class KilledRollbackJob(unittest.TestCase):
    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)
        self.state = tempfile.mkdtemp(prefix="vormlift-state-")
        self.addCleanup(shutil.rmtree, self.state, True)
        self.env = dict(os.environ, XDG_STATE_HOME=self.state)
        self.env.pop("DISPLAY", None)
        self.folder.write("new.txt", "new")
        self.folder.write("read-only.txt", "kept")
        os.chmod(self.folder.file("read-only.txt"), 0o444)  # no write bit: refused for root too
        self.folder.write("nothing.xml", "<vormlift><job><name>nothing</name></job></vormlift>")

    def work_folder(self, files):
        path = tempfile.mkdtemp(prefix="vormlift-work-")
        self.addCleanup(shutil.rmtree, path, True)
        for relative, text in files.items():
            full = os.path.join(path, *relative.split("/"))
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        return path

    def killed_at_question(self, objects, cwd):
        """Runs a job with rollback made of `objects` (source, target) and a last object that
        fails (a copy over a read-only file); kills the run while it asks about that failure."""
        body = "".join("<object><source>%s</source><target>%s</target></object>" % o for o in objects)
        body += "<object><source>.\\new.txt</source><target>.\\read-only.txt</target></object>"
        self.folder.write("Vormlift.xml", "<vormlift><job><name>update</name><rollback>yes</rollback>%s</job>"
                                          "</vormlift>" % body)
        pid, terminal = pty.fork()
        if pid == 0:
            os.chdir(cwd)
            log = os.open(os.path.join(self.state, "stderr.txt"), os.O_WRONLY | os.O_CREAT)
            os.dup2(log, 2)
            os.execve(self.folder.exe, [self.folder.exe, "/jobfile", self.folder.file("Vormlift.xml")], self.env)
        shown = b""
        try:
            while b"[a]bbrechen?" not in shown:
                ready, _, _ = select.select([terminal], [], [], 60)
                self.assertTrue(ready, "no question: %r" % shown)
                shown += os.read(terminal, 4096)
        finally:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            os.close(terminal)

    def next_start(self, cwd):
        completed = subprocess.run([self.folder.exe, "/silent", "/jobfile", self.folder.file("nothing.xml")],
                                   cwd=cwd, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        return completed.stderr.decode("utf-8", "replace")

    def test_a_relative_target_is_undone_where_the_job_wrote_it_from_any_working_directory(self):
        first = self.work_folder({})
        other = self.work_folder({"data/user.txt": "mine"})
        self.killed_at_question([(".\\new.txt", "data\\new.txt")], first)
        self.assertTrue(os.path.isfile(os.path.join(first, "data", "new.txt")))
        stderr = self.next_start(other)
        self.assertIn("wurde nicht vollständig ausgeführt und deshalb zurückgesetzt", stderr)
        self.assertFalse(os.path.exists(os.path.join(first, "data")), "the job's folder stays")
        with open(os.path.join(other, "data", "user.txt")) as f:
            self.assertEqual(f.read(), "mine")

    def test_what_the_user_saved_and_changed_after_the_kill_stays_and_is_named(self):
        app = self.work_folder({"app/settings.ini": "old settings"})
        self.folder.write("update/settings.ini", "new settings")
        self.folder.write("update/plugins/plugin.dll", "plugin")
        self.killed_at_question([(".\\update", os.path.join(app, "app"))], app)
        notes = os.path.join(app, "app", "plugins", "my-notes.txt")
        with open(notes, "w") as f:
            f.write("mine")
        with open(os.path.join(app, "app", "settings.ini"), "w") as f:
            f.write("my own settings")
        stderr = self.next_start(app)
        with open(notes) as f:
            self.assertEqual(f.read(), "mine")
        with open(os.path.join(app, "app", "settings.ini")) as f:
            self.assertEqual(f.read(), "my own settings")
        self.assertFalse(os.path.exists(os.path.join(app, "app", "plugins", "plugin.dll")))
        self.assertIn("seit dem Abbruch verändert", stderr)
        self.assertIn(os.path.join(app, "app", "settings.ini"), stderr)
        self.assertIn(os.path.join(app, "app", "plugins"), stderr)
        self.assertEqual([n for n in os.listdir(os.path.join(self.state, "vormlift")) if n.endswith(".journal")], [])


if __name__ == "__main__":
    unittest.main()
