"""The real program with its standard streams closed or gone, and when its memory runs out."""
import os
import pty
import resource
import select
import signal
import subprocess
import time
import unittest

from program import CAPTION, ON_WINE, DialogsOnXvfb, ProgramFolder, wait_for

SANITIZED = bool(os.environ.get("VORMLIFT_SANITIZED"))
MB = 1024 * 1024
SIGPIPE_BIT = 1 << (signal.SIGPIPE - 1)  # in the signal masks of /proc/PID/status
NOT_LOADABLE = CAPTION + ": Die JobFile konnte nicht geöffnet werden da sie XML-Fehler enthält.\n"
OUT_OF_MEMORY = CAPTION + ": Der Vorgang wurde wegen eines internen Fehlers abgebrochen: std::bad_alloc\n"


def job(name, copy=None, execute=None):
    """One job: an optional copy (source, target) and an optional file to execute afterwards."""
    text = "<job><name>%s</name>" % name
    if copy:
        text += "<object><source>.\\%s</source><target>.\\%s</target></object>" % copy
    if execute:
        text += "<execute>.\\%s</execute>" % execute
    return text + "</job>\n"


def job_file(*jobs):
    return "<vormlift>\n" + "".join(jobs) + "</vormlift>\n"


def read_text(path):
    """The text of a file; empty while it does not exist."""
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return ""


def closing(*descriptors):
    """A preexec_fn that closes standard streams of the started program, as 2>&- does."""
    def close():
        for fd in descriptors:
            os.close(fd)
    return close


class InProgramFolder(unittest.TestCase):
    """A program folder with one data file, and an environment without a display."""

    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)
        self.folder.write("data/in.txt", "neu")
        self.env = dict(os.environ)
        self.env.pop("DISPLAY", None)


class Streams(InProgramFolder):
    def run_jobs(self, cases):
        """Runs a record, a copy, a record and (on Linux) a started program with each way of
        setting up the standard streams; every job must run."""
        signals = self.folder.file("signals.txt")
        jobs = [job("first", execute="missing-first.exe"), job("copy", copy=("data\\in.txt", "out\\copied.txt")),
                job("second", execute="missing-second.exe")]
        if not ON_WINE:
            # A program started after a job: it notes which signals it was started ignoring.
            script = self.folder.write("report-signals", "#!/bin/sh\ngrep '^SigIgn' /proc/$$/status > '%s'\n" % signals)
            os.chmod(script, 0o755)
            jobs.append(job("start", execute="report-signals"))
        self.folder.write("Vormlift.xml", job_file(*jobs))
        for name, close in cases.items():
            with self.subTest(name):
                for path in (self.folder.file("out", "copied.txt"), signals):
                    if os.path.exists(path):
                        os.remove(path)
                reader, writer = os.pipe()
                if close is None:
                    os.close(reader)  # gone before the first record, as when the caller has exited
                process = subprocess.Popen(self.folder.command(["/silent"]), cwd=self.folder.path, env=self.env,
                                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=writer,
                                           preexec_fn=close)
                os.close(writer)
                try:
                    code = process.wait(timeout=60)
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.wait()
                    if close is not None:
                        os.close(reader)
                self.assertEqual(code, 1)  # reported (into a stream that took nothing), not ended by SIGPIPE
                self.assertEqual(self.folder.listing("out"), {"copied.txt": "neu"})
                if not ON_WINE:
                    noted = wait_for(lambda: read_text(signals), timeout=20)
                    self.assertTrue(noted, "the started program did not run")
                    ignored = int(noted.split()[1], 16)
                    self.assertEqual(ignored & SIGPIPE_BIT, 0, "the started program ignores SIGPIPE")

    def test_every_job_runs_when_standard_error_has_no_reader_or_is_closed(self):
        self.run_jobs({"stderr a pipe without reader": None, "stderr closed": closing(2)})

    @unittest.skipIf(ON_WINE, "Wine started from this harness with fds 0-2 closed does not start the program")
    def test_every_job_runs_with_all_three_streams_closed_linux_only(self):
        self.run_jobs({"all three closed": closing(0, 1, 2)})


@unittest.skipIf(ON_WINE, "the Linux dialogs")
class ClosedStandardErrorWithDialogs(DialogsOnXvfb, unittest.TestCase):
    """With fd 2 closed, the dialog's X connection must not become standard error: a record
    written into it would stall the program."""

    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)
        self.folder.write("data/in.txt", "neu")

    def dialog(self):
        search = lambda: self.xvfb.xdotool("search", "--onlyvisible", "--name", "^%s$" % CAPTION)
        windows = wait_for(lambda: search() or self.process.poll() is not None, timeout=60) and search()
        if not windows:
            self.fail("no dialog; the program %s" % ("is still running" if self.process.poll() is None
                                                    else "ended with %d" % self.process.returncode))
        return windows[-1]

    def test_the_run_goes_on_past_each_dialog(self):
        self.folder.write("Vormlift.xml", job_file(
            job("first", execute="missing-first.exe"), job("second", execute="missing-second.exe"),
            job("copy", copy=("data\\in.txt", "out\\copied.txt"))))
        env = dict(os.environ, **self.xvfb.env)
        self.process = subprocess.Popen(self.folder.command([]), cwd=self.folder.path, env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, preexec_fn=closing(2))
        self.addCleanup(lambda: self.process.poll() is None and self.process.kill())
        for _ in ("first", "second"):
            window = self.dialog()
            self.answer(window, "Return")
            self.assertTrue(wait_for(lambda: window not in self.xvfb.xdotool(
                "search", "--onlyvisible", "--name", "^%s$" % CAPTION), timeout=30))
        self.assertEqual(self.process.wait(timeout=60), 1)
        self.assertEqual(self.folder.listing("out"), {"copied.txt": "neu"})


@unittest.skipIf(ON_WINE, "an address-space limit of a Linux process")
@unittest.skipIf(SANITIZED, "AddressSanitizer cannot run under an address-space limit")
class OutOfMemory(InProgramFolder):
    def test_a_job_file_larger_than_the_memory_left_is_not_loadable(self):
        # A 50 MB job name: more than the program can hold under the limit, which leaves it
        # room enough to start.
        self.folder.write("Vormlift.xml", job_file(job("copy", copy=("data\\in.txt", "out\\copied.txt")),
                                                   job("x" * (50 * MB))))
        limit = 66 * MB
        completed = subprocess.run(self.folder.command(["/silent"]), cwd=self.folder.path, env=self.env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)),
                                   timeout=60)
        self.assertEqual((completed.returncode, completed.stderr.decode()), (1, NOT_LOADABLE))
        self.assertFalse(os.path.exists(self.folder.file("out")))

    def test_memory_running_out_in_a_job_ends_the_run_with_one_record(self):
        # The limit is set while the program waits for the answer to the second job's
        # message: the third job's message, which copies its 40 MB name, cannot be built.
        self.folder.write("Vormlift.xml", job_file(
            job("first", copy=("data\\in.txt", "out\\first.txt")), job("pause", execute="missing-pause.exe"),
            job("y" * (40 * MB), execute="missing-big.exe"), job("last", copy=("data\\in.txt", "out\\last.txt"))))
        stderr_path = self.folder.file("stderr.txt")
        pid, terminal = pty.fork()
        if pid == 0:
            log = os.open(stderr_path, os.O_WRONLY | os.O_CREAT)
            os.dup2(log, 2)
            try:
                os.chdir(self.folder.path)
                os.execve(self.folder.exe, [self.folder.exe], self.env)
            finally:
                os._exit(127)
        status = None
        try:
            prompt = b""
            while b"[a]bbrechen?" not in prompt:
                ready, _, _ = select.select([terminal], [], [], 30)
                self.assertTrue(ready, "no prompt: %r" % prompt)
                prompt += os.read(terminal, 1024)
            with open("/proc/%d/status" % pid) as f:
                size = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
            resource.prlimit(pid, resource.RLIMIT_AS, (size + 8 * MB, size + 8 * MB))
            os.write(terminal, b"o\n")
            deadline = time.time() + 60
            while status is None and time.time() < deadline:
                done, code = os.waitpid(pid, os.WNOHANG)
                status = code if done else None
                time.sleep(0.05)
        finally:
            if status is None:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
            os.close(terminal)
        self.assertIsNotNone(status, "the program did not end")
        self.assertEqual(os.waitstatus_to_exitcode(status), 1)
        with open(stderr_path, encoding="utf-8") as f:
            self.assertEqual(f.read(), CAPTION + ": Nach der Ausführung des Jobs 'pause' konnte folgende Datei nicht "
                             "ausgeführt werden:\n> " + self.folder.native("missing-pause.exe") + "\n" + OUT_OF_MEMORY)
        self.assertEqual(self.folder.listing("out"), {"first.txt": "neu"})


if __name__ == "__main__":
    unittest.main()
