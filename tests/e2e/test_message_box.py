"""Real message boxes on a screen: shown, read, screenshotted and answered with xdotool."""
import os
import subprocess
import unittest

from program import CAPTION, ON_WINE, AnswersDialogs, ProgramFolder, ProgramProcess, Xvfb, wait_for

TWO_FAILING_JOBS = """<vormlift>
  <job><name>first</name><execute>.\\missing-first.exe</execute></job>
  <job><name>second</name><execute>.\\missing-second.exe</execute></job>
</vormlift>"""


@unittest.skipUnless(ON_WINE, "the Linux dialogs are tested with the desktop libraries")
class MessageBoxes(AnswersDialogs, unittest.TestCase):
    def setUp(self):
        self.xvfb = Xvfb()
        self.addCleanup(self.xvfb.stop)
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)

    def start(self, env=None):
        environment = dict(os.environ, **self.xvfb.env)
        environment.update(env or {})
        self.process = ProgramProcess(self.folder.command([]), cwd=self.folder.path, env=environment,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: self.process.poll() is None and self.process.kill())

    def box(self):
        """The window of the message box, once it is on the screen."""
        windows = wait_for(lambda: self.xvfb.xdotool("search", "--onlyvisible", "--name", "^%s$" % CAPTION),
                           timeout=60)
        self.assertTrue(windows, "no message box appeared")
        return windows[-1]

    def test_cancel_ends_the_run_with_exit_code_2(self):
        self.folder.write("Vormlift.xml", TWO_FAILING_JOBS)
        self.start()
        window = self.box()
        self.assertEqual(self.xvfb.xdotool("getwindowname", window), [CAPTION])
        shot = self.xvfb.screenshot("wine-message-box-cancellable.png")
        self.assertGreater(os.path.getsize(shot), 1000)
        self.answer(window, "Escape")
        code, stdout, stderr = self.finish()
        self.assertEqual(code, 2)
        self.assertEqual(stdout, "")
        # The second job never ran: only the first message was reported.
        self.assertEqual(stderr, CAPTION + ": Nach der Ausführung des Jobs 'first' konnte folgende Datei nicht "
                                           "ausgeführt werden:\n> " + self.folder.native("missing-first.exe") + "\n")

    def test_ok_goes_on_with_the_next_job(self):
        self.folder.write("Vormlift.xml", TWO_FAILING_JOBS)
        self.start()
        self.answer(self.box(), "Return")
        second = wait_for(lambda: len(self.xvfb.xdotool("search", "--onlyvisible", "--name", "^%s$" % CAPTION)) > 0,
                          timeout=60)
        self.assertTrue(second)
        self.answer(self.box(), "Return")
        code, _, stderr = self.finish()
        self.assertEqual(code, 1)
        self.assertEqual(stderr.count(CAPTION + ": Nach der Ausführung"), 2)

    def test_yes_to_the_help_question_writes_the_help_document(self):
        self.start()
        window = self.box()
        self.xvfb.screenshot("wine-message-box-question.png")
        self.answer(window, "Return")  # Yes is the default button
        # The test prefix has no program for HTML files (wine-run.sh turns mshtml off): a warning
        # says so and where the document lies.
        warning = wait_for(lambda: [w for w in self.xvfb.xdotool("search", "--onlyvisible", "--name", "^%s$" % CAPTION)
                                    if w != window], timeout=60)
        self.assertTrue(warning, "no warning that the help could not be opened")
        self.xvfb.screenshot("wine-message-box-help-not-opened.png")
        self.answer(warning[-1], "Return")
        code, _, stderr = self.finish()
        self.assertEqual(code, 1)
        self.assertEqual(stderr, CAPTION + ": Die JobFile konnte nicht gefunden werden.\nHilfe anzeigen?\n" + CAPTION
                         + ": Das Hilfedokument konnte nicht geöffnet werden, da kein Programm zum Öffnen gestartet "
                         "werden konnte. Es liegt hier:\n> " + self.folder.native("Vormlift.Help.html") + "\n")
        with open(self.folder.file("Vormlift.Help.html"), "rb") as written:
            with open(os.environ["VORMLIFT_HELP_DOCUMENT"], "rb") as source:
                self.assertEqual(written.read(), source.read())

    def test_usage_without_standard_output_is_a_box_of_short_lines(self):
        # Standard output closed: the program has none, as when started from Explorer.
        environment = dict(os.environ, **self.xvfb.env)
        self.process = ProgramProcess(self.folder.command(["/?"]), cwd=self.folder.path, env=environment,
                                      stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                      preexec_fn=lambda: os.close(1))
        self.addCleanup(lambda: self.process.poll() is None and self.process.kill())
        window = self.box()
        shot = self.xvfb.screenshot("wine-message-box-usage.png")
        self.assertGreater(os.path.getsize(shot), 1000)
        # Lines meant for the box keep it narrow and wholly on the 1024 x 768 screen; the
        # terminal's lines of up to 80 characters made it wider than half the screen.
        geometry = dict(line.strip().split(": ", 1) for line in
                        subprocess.run(["xdotool", "getwindowgeometry", window], env=environment,
                                       stdout=subprocess.PIPE, text=True, timeout=30).stdout.splitlines()[1:])
        width, height = (int(n) for n in geometry["Geometry"].split("x"))
        self.assertLess(width, 480)
        self.assertLess(height, 768)
        self.answer(window, "Return")
        _, stderr = self.process.communicate(timeout=60)
        self.assertEqual((self.process.returncode, stderr), (0, b""))


if __name__ == "__main__":
    unittest.main()
