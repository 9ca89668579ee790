"""The system asking the run to end, as a Cancel: SIGINT, SIGTERM and SIGHUP during a job that
rolls back, during a wait and at the terminal prompt. And a full disk under a job that rolls
back: one failure with its real code, then the rollback. Linux only: Wine gives a program of the
Windows subsystem no console whose control events could be sent."""
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from kill_rollback import Scenario
from program import CAPTION, ON_WINE, ProgramFolder, wait_for

ROLLED_BACK = ("Der Job 'update' wurde nicht vollständig ausgeführt und deshalb zurückgesetzt. Alle Dateien sind "
               "wieder so, wie sie vor dem Job waren.")
DISK_FULL = "0x70" if ON_WINE else "0x1C"


def records(stderr):
    """The records on standard error, one text each."""
    return [part.rstrip("\n") for part in stderr.split(CAPTION + ": ")[1:]]


def read(path):
    """The text of `path`; empty while it does not exist."""
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def holds_lock(path, pid):
    """True while the process `pid` holds a lock on the file `path` (from /proc/locks)."""
    inode = ":%d " % os.stat(path).st_ino
    with open("/proc/locks") as locks:
        return any((" %d " % pid) in line and inode in line + " " for line in locks)


def start(scenario, log=None):
    """Starts the job silently, with a support log when given; standard error into a file in the
    program folder (the state folder may be full)."""
    environment = dict(os.environ, **scenario.env())
    environment.pop("DISPLAY", None)
    scenario.stderr_path = scenario.folder.file("stderr.txt")
    args = ["/silent", "/jobfile", ".\\Vormlift.xml"] + (["/log", log] if log else [])
    with open(scenario.stderr_path, "wb") as stderr:
        return subprocess.Popen(scenario.folder.command(args),
                                cwd=scenario.folder.path, env=environment, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=stderr)


@unittest.skipIf(ON_WINE, "POSIX signals")
class Signals(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Big enough that the job is still at work when the first of its new files appears.
        cls.scenario = Scenario(update_files=10000)

    @classmethod
    def tearDownClass(cls):
        cls.scenario.cleanup()

    def test_a_signal_during_a_rollback_job_rolls_it_back_and_ends_the_run_as_a_cancel(self):
        cases = [("SIGINT", [signal.SIGINT]), ("SIGTERM", [signal.SIGTERM]), ("SIGHUP", [signal.SIGHUP]),
                 # The second comes while the job winds up or rolls back: it ends nothing early.
                 ("SIGTERM twice", [signal.SIGTERM, signal.SIGTERM])]
        scenario = self.scenario
        # A file the update adds, early in the walk: once it is there, the job is under way.
        first_new = os.path.join(scenario.folder.path, "app", "lib00", "file0030.bin")
        for name, signals in cases:
            with self.subTest(name):
                scenario.fresh_app()
                old = scenario.app()
                log = os.path.join(scenario.state, "run.log")
                if os.path.exists(log):
                    os.remove(log)
                process = start(scenario, log)
                self.assertTrue(wait_for(lambda: os.path.exists(first_new) or process.poll() is not None, 60),
                                "the job wrote nothing")
                self.assertIsNone(process.poll(), "the job ended before it could be signalled")
                for number in signals:
                    process.send_signal(number)
                self.assertEqual(process.wait(timeout=120), 2)
                self.assertEqual(records(scenario.errors()), [ROLLED_BACK])
                self.assertEqual(scenario.app(), old)
                self.assertEqual(scenario.leftovers(), [])
                self.assertEqual(scenario.journals(), [])
                self.assertTrue(read(log).rstrip("\n").endswith("Ende: Exit-Code 2"), read(log)[-300:])

    def test_a_signal_during_the_wait_before_ends_the_run_at_once(self):
        scenario = self.scenario
        scenario.fresh_app()
        old = scenario.app()
        scenario.write_job(extra="<predelay>600000</predelay>")
        self.addCleanup(scenario.write_job)
        log = os.path.join(scenario.state, "wait.log")
        process = start(scenario, log)
        # The lock on the job file is taken before the wait.
        self.assertTrue(wait_for(lambda: holds_lock(scenario.folder.file("Vormlift.xml"), process.pid) or
                                 process.poll() is not None, 60))
        self.assertTrue(wait_for(lambda: "Start:" in read(log), 60))
        process.send_signal(signal.SIGINT)
        self.assertEqual(process.wait(timeout=60), 2)
        self.assertEqual(records(scenario.errors()), [])
        self.assertEqual(scenario.app(), old)


@unittest.skipIf(ON_WINE, "the Linux terminal prompt")
class TerminalPrompt(unittest.TestCase):
    def test_ctrl_c_at_the_prompt_is_its_cancel(self):
        folder = ProgramFolder()
        self.addCleanup(folder.cleanup)
        folder.write("in.txt", "12345")
        folder.write("Vormlift.xml", "<vormlift>%s%s</vormlift>" % (
            "<job><name>first</name><execute>.\\gone.exe</execute></job>",
            "<job><name>second</name><object><source>.\\in.txt</source><target>.\\out.txt</target></object></job>"))
        env = dict(os.environ, XDG_STATE_HOME=folder.file("state"))
        env.pop("DISPLAY", None)
        # Ctrl+C typed on the terminal: SIGINT to the program while it reads the answer.
        self.assertEqual(folder.answer_on_terminal(env, b"\x03", self, expect=b"[a]bbrechen"), 2)
        self.assertFalse(os.path.exists(folder.file("out.txt")))  # the run ended at once


@unittest.skipIf(ON_WINE, "a tmpfs of Linux")
class FullDisk(unittest.TestCase):
    """A small tmpfs holds the application folder, or the journals: the job fails once, with
    ENOSPC, and rolls back."""

    def mount_small(self, size):
        folder = tempfile.mkdtemp(prefix="vormlift-small-")
        self.addCleanup(shutil.rmtree, folder, True)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s" % size, "tmpfs", folder],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a tmpfs (needs root)")
        self.addCleanup(subprocess.run, ["umount", "-l", folder])
        return folder

    def test_a_full_disk_fails_the_rollback_job_once_with_its_code(self):
        for full in ("target", "journal"):
            with self.subTest(full):
                scenario = Scenario(update_files=300)
                self.addCleanup(scenario.cleanup)
                # Room enough for the old application and the start of the update, not all of it.
                small = self.mount_small("2m")
                big = os.urandom(200 << 10)
                for i in range(12):
                    scenario.folder.write("update/big/blob%02d.bin" % i, big, "wb")
                if full == "target":
                    app = os.path.join(scenario.folder.path, "app")
                    scenario.fresh_app()
                    shutil.move(app, os.path.join(small, "app"))
                    os.symlink(os.path.join(small, "app"), app)
                else:
                    scenario.fresh_app()
                    # The state folder on the small disk, nearly full already: the journal fills it.
                    scenario.state = small
                    with open(os.path.join(small, "filler"), "wb") as filler:
                        filler.write(b"\0" * ((2 << 20) - (24 << 10)))
                old = scenario.app()
                code = start(scenario).wait(timeout=300)
                found = records(scenario.errors())
                self.assertEqual(len(found), 2, found[:3])
                self.assertIn("Error Code: " + DISK_FULL, found[0])
                self.assertEqual(found[1], ROLLED_BACK)
                self.assertEqual(code, 1)
                self.assertEqual(scenario.app(), old)
                self.assertEqual(scenario.leftovers(), [])


if __name__ == "__main__":
    unittest.main()
