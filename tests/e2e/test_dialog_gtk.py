"""The Linux program's message boxes as real GTK dialogs on Xvfb, answered with xdotool."""
import os
import subprocess
import unittest

from program import CAPTION, ON_WINE, DialogsOnXvfb, ProgramFolder, wait_for

TWO_FAILING_JOBS = """<vormlift>
  <job><name>first</name><execute>.\\missing-first.exe</execute></job>
  <job><name>second</name><execute>.\\missing-second.exe</execute></job>
</vormlift>"""
NOT_FOUND = CAPTION + ": Die JobFile konnte nicht gefunden werden.\nHilfe anzeigen?\n"
NO_JOBS = CAPTION + ": Die JobFile enthält keine Aufgaben.\n"


@unittest.skipIf(ON_WINE, "the Linux dialogs")
class GtkDialogs(DialogsOnXvfb, unittest.TestCase):

    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)
        # The help document is opened with xdg-open: a stand-in records what it was given.
        bin_dir = self.folder.file("bin")
        os.makedirs(bin_dir)
        self.opened = self.folder.file("opened.txt")
        with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
            f.write("#!/bin/sh\nprintf '%%s' \"$1\" > '%s'\n" % self.opened)
        os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
        self.env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"], **self.xvfb.env)

    def start(self, *args):
        self.process = subprocess.Popen(self.folder.command(args), cwd=self.folder.path, env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: self.process.poll() is None and self.process.kill())

    def dialog(self):
        """The dialog's window, once it is on the screen."""
        search = lambda: self.xvfb.xdotool("search", "--onlyvisible", "--name", "^%s$" % CAPTION)
        wait_for(lambda: search() or self.process.poll() is not None, timeout=60)
        windows = search()
        if not windows:
            self.fail("no dialog appeared; the program %s" % (
                "is still running" if self.process.poll() is None else
                "ended with %d: %r" % (self.process.returncode, self.process.communicate()[1].decode())))
        self.assertEqual(self.xvfb.xdotool("getwindowname", windows[-1]), [CAPTION])
        return windows[-1]

    def gone(self, window):
        return wait_for(lambda: window not in self.xvfb.xdotool("search", "--onlyvisible", "--name", "^%s$" % CAPTION),
                        timeout=30)

    def first_message(self):
        return (CAPTION + ": Nach der Ausführung des Jobs 'first' konnte folgende Datei nicht ausgeführt werden:\n> "
                + self.folder.native("missing-first.exe") + "\n")

    def second_message(self):
        return self.first_message().replace("'first'", "'second'").replace("missing-first", "missing-second")

    def test_cancel_escape_and_the_close_request_end_the_run_ok_goes_on(self):
        self.folder.write("Vormlift.xml", TWO_FAILING_JOBS)
        # Keys: Escape, the mnemonics of "_Abbrechen" and "_OK", Return for the default button.
        for key, goes_on in (("Escape", False), ("alt+a", False), ("alt+o", True), ("Return", True)):
            self.start()
            window = self.dialog()
            if key == "Escape":
                shot = self.xvfb.screenshot("gtk-dialog-cancellable.png")
                self.assertGreater(os.path.getsize(shot), 1000)
            self.answer(window, key)
            if goes_on:
                self.assertTrue(self.gone(window), key)
                self.answer(self.dialog(), "Return")
            code, stdout, stderr = self.finish()
            self.assertEqual((code, stdout), (1 if goes_on else 2, ""), key)
            expected = self.first_message() + (self.second_message() if goes_on else "")
            self.assertEqual(stderr, expected, key)

    def test_the_close_request_cancels_and_answers_no_to_the_question(self):
        cases = ((TWO_FAILING_JOBS, self.first_message()), (None, NOT_FOUND))
        for job_file, expected in cases:
            if job_file:
                self.folder.write("Vormlift.xml", job_file)
            elif os.path.exists(self.folder.file("Vormlift.xml")):
                os.remove(self.folder.file("Vormlift.xml"))
            self.start()
            window = self.dialog()
            self.connection.request_close(int(window))
            self.assertTrue(self.gone(window))
            code, _, stderr = self.finish()
            self.assertEqual((code, stderr), (2 if job_file else 1, expected))
        self.assertFalse(os.path.exists(self.folder.file("Vormlift.Help.html")))

    def test_yes_to_the_help_question_writes_and_opens_the_help_and_no_does_not(self):
        help_file = self.folder.file("Vormlift.Help.html")
        for key, yes in (("alt+n", False), ("Escape", False), ("Return", True)):
            self.start()
            window = self.dialog()
            if yes:
                self.xvfb.screenshot("gtk-dialog-question.png")
            self.answer(window, key)
            code, _, stderr = self.finish()
            self.assertEqual((code, stderr), (1, NOT_FOUND), key)
            self.assertEqual(os.path.exists(help_file), yes, key)
        with open(help_file, "rb") as written:
            with open(os.environ["VORMLIFT_HELP_DOCUMENT"], "rb") as source:
                self.assertEqual(written.read(), source.read())
        self.assertTrue(wait_for(lambda: os.path.exists(self.opened), timeout=30))
        with open(self.opened) as f:
            self.assertEqual(f.read(), help_file)

    def test_an_error_with_only_ok(self):
        self.folder.write("Vormlift.xml", "<vormlift/>")
        for key in ("Escape", "alt+o"):
            self.start()
            window = self.dialog()
            if key == "alt+o":
                self.xvfb.screenshot("gtk-dialog-error.png")
            self.answer(window, key)
            self.assertEqual(self.finish(), (1, "", NO_JOBS), key)

    def test_an_unreachable_display_leaves_the_question_to_the_terminal(self):
        env = dict(self.env, DISPLAY=":4711")  # no server there
        self.assertEqual(self.folder.answer_on_terminal(env, b"n", self), 1)
        with open(self.folder.file("stderr.txt")) as f:
            self.assertEqual(f.read(), NOT_FOUND)
        self.assertFalse(os.path.exists(self.folder.file("Vormlift.Help.html")))

    def test_without_a_display_nothing_is_shown(self):
        self.folder.write("Vormlift.xml", TWO_FAILING_JOBS)
        result = self.folder.run()  # no DISPLAY, no terminal: OK for every message
        self.assertEqual(result.stderr, self.first_message() + self.second_message())


if __name__ == "__main__":
    unittest.main()
