"""The progress window of a job that works on its objects for more than a second: on Xvfb as a
GTK window (Linux) or a Win32 window (Wine), screenshotted and cancelled with its "Abbrechen"
button; on a terminal as one line written over in place."""
import fcntl
import os
import pty
import re
import select
import struct
import subprocess
import termios
import time
import unicodedata
import unittest

from program import (CAPTION, ON_WINE, WINE_RUN, DialogsOnXvfb, ProgramFolder, ProgramProcess, TestWindow,
                     wait_for)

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


def terminal_width(text):
    """Columns on a terminal: East Asian wide and full-width characters two, combining marks none."""
    return sum(0 if unicodedata.combining(c) else 2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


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

    def test_the_window_comes_while_an_application_closes_and_abbrechen_ends_the_wait(self):
        # The application's process ends only a minute after its window: the job waits for it.
        held = ("60000", "pid") if not ON_WINE else ("60000", self.folder.native("held.dll"))
        self.folder.write("held.dll", "old")
        window = TestWindow(self.xvfb, "VormliftSlowWnd", "Langsam", self.folder.file("window.txt"), *held)
        self.addCleanup(window.stop)
        make_tree(self.folder, "src", 20)
        self.folder.write("Vormlift.xml", "<vormlift><job><name>copyjob</name><closeapp><class>VormliftSlowWnd</class>"
                                          "<wait>120000</wait></closeapp>%s</job></vormlift>" % copies(0, 2))
        self.start()
        progress = self.new_window([], "progress window", PROGRESS_TITLE)
        started = time.time()
        prefix = "wine-" if ON_WINE else "gtk-"
        self.assertTrue(self.painted(prefix + "progress-window-waiting-for-an-application.png"))
        self.assertIn("closed", window.lines())
        self.click_abbrechen(progress)
        code, _, stderr = self.finish()
        # Cancelled within the wait, long before the application ended; no object begun.
        self.assertEqual((code, stderr), (2, ""))
        self.assertLess(time.time() - started, 50)
        self.assertNotIn("exited", window.lines())
        self.assertFalse(os.path.exists(self.folder.file("out0")))

    @unittest.skipUnless(ON_WINE, "a running Windows program holds its files; on Linux an open file is replaced")
    def test_the_window_comes_while_a_held_file_is_waited_for_and_abbrechen_leaves_it_untouched(self):
        helper = os.environ.get("VORMLIFT_HOLD_FILE", "")
        if not helper:
            self.skipTest("VORMLIFT_HOLD_FILE is not set")
        self.folder.write("app.dll", "old")
        self.folder.write("update/app.dll", "new")
        holder = subprocess.Popen([WINE_RUN, helper, self.folder.native("app.dll"), self.folder.native("release"),
                                   self.folder.native("holder.txt")], env=self.env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(holder.wait, 30)
        self.addCleanup(lambda: open(self.folder.file("release"), "w").close())
        self.assertTrue(wait_for(lambda: os.path.exists(self.folder.file("holder.txt"))
                                 and "ready" in self.folder.read("holder.txt"), timeout=60))
        self.folder.write("Vormlift.xml", "<vormlift><job><name>copyjob</name><retry>120000</retry><object><source>"
                                          ".\\update\\app.dll</source><target>.\\app.dll</target></object></job>"
                                          "</vormlift>")
        self.start()
        progress = self.new_window([], "progress window", PROGRESS_TITLE)
        self.assertTrue(self.painted("wine-progress-window-waiting-for-a-file.png"))
        self.click_abbrechen(progress)
        code, _, stderr = self.finish()
        # Cancelled while the file was still held: no failure report, the file as it was.
        self.assertEqual((code, stderr), (2, ""))
        self.assertNotIn("released", self.folder.read("holder.txt"))
        self.assertEqual(self.folder.read("app.dll"), "old")
        self.assertEqual(leftovers(self.folder), [])  # the copy prepared beside it taken back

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


@unittest.skipUnless(ON_WINE, "the DPI of a Wine prefix")
class ProgressWindowDpi(DialogsOnXvfb, unittest.TestCase):
    """The Win32 window laid out for the screen's DPI: at 192 it is twice as large, its texts and
    its button with them."""

    def set_dpi(self, dpi):
        subprocess.run([WINE_RUN, "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                        "REG_DWORD", "/d", str(dpi), "/f"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120, check=True)

    def window_size(self, dpi):
        self.set_dpi(dpi)
        folder = ProgramFolder()
        self.addCleanup(folder.cleanup)
        make_tree(folder, "src", FILES)
        folder.write("Vormlift.xml", job_file(copies(0, 200)))
        self.process = ProgramProcess(folder.command([]), cwd=folder.path, env=dict(os.environ, **self.xvfb.env),
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: self.process.poll() is None and self.process.kill())
        self.assertTrue(wait_for(lambda: self.xvfb.xdotool("search", "--onlyvisible", "--name", "^%s$" % PROGRESS_TITLE)
                                 or self.process.poll() is not None, timeout=60), "no progress window")
        window = self.xvfb.xdotool("search", "--onlyvisible", "--name", "^%s$" % PROGRESS_TITLE)[-1]
        wait_for(lambda: os.path.exists(folder.file("out2")), timeout=60)
        self.assertTrue(wait_for(lambda: os.path.getsize(self.xvfb.screenshot("wine-progress-window-%ddpi.png" % dpi))
                                 > 1000, timeout=20, step=0.3))
        geometry = dict(line.split("=") for line in self.xvfb.xdotool("getwindowgeometry", "--shell", window))
        width, height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        # "Abbrechen" sits at the lower right corner, as large as the DPI makes it.
        self.xvfb.xdotool("mousemove", "--window", window, str(width - width // 10), str(height - height // 9))
        self.xvfb.xdotool("click", "1")
        code, _, _ = self.finish()
        self.assertEqual(code, 2)
        return width, height

    def test_at_192_dpi_the_window_is_laid_out_twice_as_large(self):
        self.addCleanup(self.set_dpi, 96)
        normal = self.window_size(96)
        double = self.window_size(192)
        self.assertGreater(double[0], normal[0] * 1.8, (normal, double))
        self.assertGreater(double[1], normal[1] * 1.6, (normal, double))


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

    def run_on_terminal(self, env, columns=None):
        """Runs the job on a terminal (`columns` wide when given) and answers each message with
        OK, the first past the second before the copies start. Returns the exit code, what the
        terminal showed and how many messages were answered."""
        pid, terminal = pty.fork()
        if pid == 0:
            os.chdir(self.folder.path)
            os.execve(self.folder.exe, [self.folder.exe], env)
        if columns:
            fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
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
        return os.waitstatus_to_exitcode(status), output, answered

    def check_the_line_on_a_terminal(self, env):
        _, output, answered = self.run_on_terminal(env)
        text = output.decode("utf-8", "replace").replace("\r\n", "\n")
        self.assertEqual(answered, 2)
        line = "\r" + PROGRESS_TITLE + ": "
        # The first update after the first answer comes past the second: the line is there.
        # Later updates (at most one each 100 ms) depend on the machine's speed, so each line
        # that was written is checked for its form: the share, then the file when there is one.
        shown = re.findall(r"\r%s: ([^\r\n]*)\x1b\[K" % re.escape(PROGRESS_TITLE), text)
        self.assertTrue(shown, repr(text[-300:]))
        for content in shown:
            # The name may be cut in its middle to fit the terminal.
            self.assertRegex(content, r"^\d+ %, Objekt \d+ von 62: /\S+$")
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

    def test_wide_names_never_make_the_line_wider_than_the_terminal_and_the_share_stays(self):
        # Names of wide (CJK) characters, two columns each: counted as characters, the line
        # wrapped and every update left a new line.
        wide = "\u66f4\u65b0\u6587\u4ef6"  # 更新文件
        for columns in (80, 40):
            with self.subTest(columns=columns):
                self.folder = ProgramFolder()
                self.addCleanup(self.folder.cleanup)
                for i in range(60):
                    self.folder.write("%s%s/%s%s%02d.txt" % (wide * 3, i % 4, wide * 4, wide, i), "x" * (100 + i))
                self.folder.write("one.txt", "one")
                os.makedirs(self.folder.file("blocker"))
                objects = "".join("<object><source>.\\%s%d</source><target>.\\out%d</target><action>copy</action>"
                                  "</object>" % (wide * 3, i, i) for i in range(4))
                self.folder.write("Vormlift.xml", job_file(failing_object(), objects))
                shown = self.progress_lines(columns)
                self.assertTrue(shown, "no progress line")
                for line in shown:
                    self.assertLessEqual(terminal_width(line), columns - 1, line)
                    # At 40 columns the caption's end gives way, never the share or the object's number.
                    self.assertRegex(line, r": \d+ %, Objekt [2-5] von 5")
                    if columns == 80:
                        self.assertRegex(line, r"^%s: \d+ %%, Objekt [2-5] von 5: " % re.escape(PROGRESS_TITLE))
                self.assertEqual(sorted(os.listdir(self.folder.file("out3"))),
                                 ["%s%s%02d.txt" % (wide * 4, wide, i) for i in range(3, 60, 4)])

    def progress_lines(self, columns):
        """Runs the job on a terminal `columns` wide, answers its one message past the second,
        and returns the progress lines written (without the carriage return and the erase)."""
        code, output, answered = self.run_on_terminal(self.env, columns)
        self.assertEqual((code, answered), (1, 1))
        text = output.decode("utf-8")
        after = text[text.index("[a]bbrechen? \r\n") + len("[a]bbrechen? \r\n"):]
        # Nothing but lines written over in place, cleared at the end.
        self.assertNotIn("\n", after)
        self.assertTrue(after.endswith("\r\x1b[K"), repr(after[-200:]))
        return re.findall(r"\r([^\r\n\x1b]+)\x1b\[K", after)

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
