"""The progress window of a job that works on its objects for more than a second: on Xvfb as a
GTK window (Linux) or a Win32 window (Wine), screenshotted and cancelled with its "Abbrechen"
button; on a terminal as one line written over in place."""
import os
import pty
import re
import select
import subprocess
import time
import unittest

from program import CAPTION, ON_WINE, DialogsOnXvfb, ProgramFolder, ProgramProcess, wait_for

PROGRESS_TITLE = CAPTION + " - copyjob"
# Under Wine every file costs far more: fewer files keep the runs alike in length.
FILES = 300 if ON_WINE else 1500


def make_tree(folder, name, count):
    for i in range(count):
        folder.write("%s/d%02d/f%04d.txt" % (name, i % 20, i), "file %d\n" % i * (1 + i % 7))


def failing_object():
    """A copy onto a directory: reported, and the run waits for the answer."""
    return "<object><source>.\\one.txt</source><target>.\\blocker</target><action>copy</action></object>"


def copies(first, count):
    return "".join("<object><source>.\\src</source><target>.\\out%d</target><action>copy</action></object>" % i
                   for i in range(first, first + count))


def job_file(*objects):
    return "<vormlift><job><name>copyjob</name>%s</job></vormlift>" % "".join(objects)


def failure_record(folder):
    code = "5" if ON_WINE else "15"  # access denied; EISDIR
    return (CAPTION + ": Bei der Ausführung des Jobs 'copyjob' konnte folgendes Objekt nicht kopiert werden:\n"
            "> Quelle: " + folder.native("one.txt") + "\n> Ziel: " + folder.native("blocker") +
            "\n\nError Code: 0x" + code + "\n")


def prepare(folder, files=FILES):
    make_tree(folder, "src", files)
    folder.write("one.txt", "one")
    os.makedirs(folder.file("blocker"))


def leftovers(folder):
    """Temporary files a copy left anywhere in the folder."""
    return [os.path.join(d, n) for d, _, names in os.walk(folder.path) for n in names if ".vormlift-" in n]


class ProgressWindow(DialogsOnXvfb, unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)
        self.env = dict(os.environ, **self.xvfb.env)

    def start(self, arguments=()):
        self.process = ProgramProcess(self.folder.command(list(arguments)), cwd=self.folder.path, env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: self.process.poll() is None and self.process.kill())

    def windows(self, title=CAPTION):
        return self.xvfb.xdotool("search", "--onlyvisible", "--name", "^%s$" % title)

    def new_window(self, known, what, title=CAPTION):
        fresh = lambda: [w for w in self.windows(title) if w not in known]
        wait_for(lambda: fresh() or self.process.poll() is not None, timeout=60)
        self.assertTrue(fresh(), "no %s appeared (exit %s)" % (what, self.process.poll()))
        return fresh()[-1]

    def painted(self, name):
        """Takes a screenshot once the windows are drawn: on a busy machine a window may be on
        the screen a while before it is painted, and the screenshot of a black screen is tiny."""
        return wait_for(lambda: os.path.getsize(self.xvfb.screenshot(name)) > 1000, timeout=20, step=0.3)

    def click_abbrechen(self, window):
        # "Abbrechen" is the window's last control, at its lower right corner.
        geometry = dict(line.split("=") for line in self.xvfb.xdotool("getwindowgeometry", "--shell", window))
        width, height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        self.xvfb.xdotool("mousemove", "--window", window, str(width - 60), str(height - 26))
        self.xvfb.xdotool("click", "1")

    def test_the_window_shows_the_job_stays_behind_messages_and_abbrechen_ends_the_run(self):
        prepare(self.folder)
        self.folder.write("Vormlift.xml", job_file(failing_object(), copies(0, 1), failing_object(), copies(1, 200)))
        self.start()
        first = self.new_window([], "message")
        time.sleep(1.2)  # the job works on its objects for more than a second
        self.answer(first, "Return")
        progress = self.new_window([], "progress window", PROGRESS_TITLE)
        # The second failure: its message comes up in front of the progress window.
        message = self.new_window([first], "second message")
        prefix = "wine-" if ON_WINE else "gtk-"
        self.assertTrue(self.painted(prefix + "progress-window-behind-a-message.png"))
        self.answer(message, "Return")
        self.assertTrue(wait_for(lambda: message not in self.windows(), timeout=30))
        # A few copies in, the window shows an object and a share (an update at most each 100 ms).
        wait_for(lambda: os.path.exists(self.folder.file("out3")) or self.process.poll() is not None, timeout=60)
        if not self.painted(prefix + "progress-window.png"):
            code, _, stderr = self.finish()
            self.fail("no window painted; the program ended with %s, copies made: %d, stderr: %r"
                      % (code, len([n for n in os.listdir(self.folder.path) if n.startswith("out")]), stderr[-600:]))
        self.assertIn(progress, self.windows(PROGRESS_TITLE))
        self.click_abbrechen(progress)
        code, stdout, stderr = self.finish()
        # Two reports, and the run ended long before its two hundred copies.
        self.assertEqual(stderr, failure_record(self.folder) * 2)
        self.assertFalse(os.path.exists(self.folder.file("out199")))
        self.assertEqual(leftovers(self.folder), [])
        # Every copy that was made is whole; the one cancelled holds no partial file.
        for i in range(200):
            out = self.folder.file("out%d" % i)
            if os.path.exists(out):
                for directory, _, names in os.walk(out):
                    for name in names:
                        index = int(name[1:5])
                        with open(os.path.join(directory, name)) as f:
                            self.assertEqual(f.read(), "file %d\n" % index * (1 + index % 7))
        self.assertTrue(os.path.exists(self.folder.file("out0", "d00", "f0000.txt")))

    def test_a_job_done_within_a_second_shows_no_window(self):
        make_tree(self.folder, "src", 50)
        self.folder.write("Vormlift.xml", job_file(copies(0, 1)))
        self.start(["/log", ".\\progress.log"])
        seen = []
        while self.process.poll() is None:
            seen += self.windows(PROGRESS_TITLE)
            time.sleep(0.02)
        code, _, stderr = self.finish()
        self.assertEqual((code, stderr), (0, ""))
        self.assertEqual(len(os.listdir(self.folder.file("out0"))), 20)
        # The job's own measure decides, not the test's clock: on a loaded machine even this
        # small copy may work past the second, and then a window is right. (The object's time
        # starts a moment after the job's, hence the margin.)
        with open(self.folder.file("progress.log"), encoding="utf-8", errors="replace") as log:
            took = [int(ms) for ms in re.findall(r"Dauer: (\d+) ms", log.read())]
        self.assertEqual(len(took), 1, "no object line in the log")
        if took[0] < 900:
            self.assertEqual(seen, [], "a window for a job done in %d ms" % took[0])


@unittest.skipIf(ON_WINE, "a Linux terminal")
class ProgressLine(unittest.TestCase):

    def setUp(self):
        self.env = dict(os.environ)
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)

    def new_folder(self, files):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)
        prepare(self.folder, files)

    def test_on_a_terminal_one_line_is_written_over_and_cleared_before_messages_and_at_the_end(self):
        # Without a display, and with one that cannot be reached (GTK is then found wanting
        # only once it is asked for).
        unreachable = next(n for n in range(1000, 2000) if not os.path.exists("/tmp/.X11-unix/X%d" % n))
        for display in (None, ":%d" % unreachable):
            with self.subTest(display=display):
                env = dict(self.env)
                if display:
                    env["DISPLAY"] = display
                # The line comes at the first object after the first answer, which is past the
                # second: a small tree will do.
                self.new_folder(300)
                self.folder.write("Vormlift.xml",
                                  job_file(failing_object(), copies(0, 30), failing_object(), copies(30, 30)))
                self.check_the_line_on_a_terminal(env)

    def check_the_line_on_a_terminal(self, env):
        pid, terminal = pty.fork()
        if pid == 0:
            os.chdir(self.folder.path)
            os.execve(self.folder.exe, [self.folder.exe], env)
        output = b""
        answered = 0
        while True:
            ready, _, _ = select.select([terminal], [], [], 60)
            self.assertTrue(ready, "stalled: %r" % output[-300:])
            try:
                chunk = os.read(terminal, 65536)
            except OSError:
                break  # the program ended
            if not chunk:
                break
            output += chunk
            if output.count(b"[a]bbrechen? ") > answered:
                answered += 1
                if answered == 1:
                    time.sleep(1.2)  # past the second before the copies start
                os.write(terminal, b"\n")  # OK
        _, status = os.waitpid(pid, 0)
        os.close(terminal)
        text = output.decode("utf-8", "replace").replace("\r\n", "\n")
        self.assertEqual(answered, 2)
        line = "\r" + PROGRESS_TITLE + ": "
        # The first update after the first answer comes past the second: the line is there.
        # Later updates (at most one each 100 ms) depend on the machine's speed, so each line
        # that was written is checked for its form: the share, then the file when there is one.
        shown = re.findall(r"\r%s: ([^\r\n]*)\x1b\[K" % re.escape(PROGRESS_TITLE), text)
        self.assertTrue(shown, repr(text[-300:]))
        for content in shown:
            self.assertRegex(content, r"^(\d+ %%)?( %s\S+)?$" % re.escape(self.folder.path))
        # The second message's record starts on a cleared line.
        second = text.rindex(CAPTION + ": Bei der Ausführung")
        self.assertTrue(text[:second].endswith("\r\x1b[K"), repr(text[second - 200:second]))
        # After the last answer: nothing, or lines written over and cleared at the end.
        after_last_answer = text[text.rindex("[a]bbrechen? \n") + len("[a]bbrechen? \n"):]
        if after_last_answer:
            self.assertTrue(after_last_answer.startswith(line), repr(after_last_answer[:200]))
            self.assertTrue(after_last_answer.endswith("\r\x1b[K"), repr(after_last_answer[-200:]))
            self.assertNotIn("\n", after_last_answer)
        self.assertEqual(len(os.listdir(self.folder.file("out35"))), 20)

    def test_never_into_the_records_when_standard_error_is_no_terminal(self):
        # No terminal to ask on: the messages count as OK at once, and enough copies keep the
        # job at its objects past the second.
        self.new_folder(FILES)
        self.folder.write("Vormlift.xml", job_file(failing_object(), copies(0, 40), failing_object()))
        result = self.folder.run(env={"PATH": os.environ["PATH"]})
        self.assertEqual(result.stderr, failure_record(self.folder) * 2)
        self.assertEqual(len(os.listdir(self.folder.file("out39"))), 20)


if __name__ == "__main__":
    unittest.main()
