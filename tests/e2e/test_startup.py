"""Start-up of the real program: job file, command line, messages on standard error."""
import os
import subprocess
import unittest

from program import CAPTION, ON_WINE, SEP, ProgramFolder, run_program

NOT_FOUND = "Die JobFile konnte nicht gefunden werden.\nHilfe anzeigen?"
NOT_WELL_FORMED = "Die JobFile konnte nicht geöffnet werden da sie XML-Fehler enthält."
NO_JOBS = "Die JobFile enthält keine Aufgaben."

THREE_JOBS = """<?xml version="1.0" encoding="UTF-8"?>
<vormlift>
  <job><name>First</name><execute>.\\missing-first.exe</execute></job>
  <job><name>second</name><execute>.\\missing-second.exe</execute></job>
  <job><name>FIRST</name><execute>.\\missing-third.exe</execute></job>
</vormlift>
"""


def execute_missing(job, path):
    return ("Nach der Ausführung des Jobs '%s' konnte folgende Datei nicht ausgeführt werden:\n> %s"
            % (job, path))


class StartUp(unittest.TestCase):
    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)

    def missing(self, name):
        return self.folder.path + SEP + name if not ON_WINE else self.folder.native(name)

    def test_missing_job_file_in_silent_mode_writes_no_help(self):
        result = self.folder.run("/silent")
        self.assertEqual(result.code, 1)
        self.assertEqual(result.stdout, "")
        self.assertEqual(result.stderr, CAPTION + ": " + NOT_FOUND + "\n")
        self.assertFalse(os.path.exists(self.folder.file("Vormlift.Help.html")))

    def test_malformed_and_empty_job_files(self):
        for content, message in (("<vormlift><job>", NOT_WELL_FORMED), ("", NOT_WELL_FORMED),
                                 ("<vormlift><condition/></vormlift>", NO_JOBS)):
            self.folder.write("Vormlift.xml", content)
            result = self.folder.run("/silent")
            self.assertEqual((result.code, result.stdout, result.records()), (1, "", [message]), content)

    def test_runjob_selects_the_lower_case_name(self):
        self.folder.write("Vormlift.xml", THREE_JOBS)
        first = execute_missing("first", self.missing("missing-first.exe"))
        second = execute_missing("second", self.missing("missing-second.exe"))
        third = execute_missing("first", self.missing("missing-third.exe"))
        cases = {("/silent",): [first, second, third],
                 ("/SILENT", "/runjob", "first"): [first, third],
                 ("/silent", "/RunJob", "First"): [],
                 ("/silent", "/runjob", "x", "/runjob", "second"): [second],
                 ("/silent", "/runjob"): [first, second, third]}
        for args, expected in cases.items():
            result = self.folder.run(*args)
            self.assertEqual(result.records(), expected, args)
            self.assertEqual(result.code, 1 if expected else 0, args)

    def test_jobfile_relative_to_the_program_and_the_last_one_wins(self):
        self.folder.write("jobs/update.xml", THREE_JOBS)
        self.folder.write("jobs/empty.xml", "<vormlift/>")
        cases = {(".\\jobs\\update.xml",): 3,
                 (".\\jobs\\empty.xml", "/jobfile", ".\\jobs\\update.xml"): 3,
                 (".\\jobs\\update.xml", "/JOBFILE", ".\\jobs\\empty.xml"): [NO_JOBS],
                 (".\\jobs\\update.xml", "/jobfile", ".\\jobs\\none.xml"): [NOT_FOUND]}
        for args, expected in cases.items():
            result = self.folder.run("/silent", "/jobfile", *args)
            if isinstance(expected, int):
                self.assertEqual(len(result.records()), expected, args)
            else:
                self.assertEqual(result.records(), expected, args)
        # Run from another directory: the relative path still means the program's folder.
        elsewhere = os.path.join(self.folder.path, "jobs")
        completed = run_program(self.folder.command(["/silent", "/jobfile", ".\\jobs\\empty.xml"]), cwd=elsewhere,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual(completed.stderr.decode(), CAPTION + ": " + NO_JOBS + "\n")

    @unittest.skipIf(ON_WINE, "the terminal prompt is the Linux program's")
    def test_enter_on_the_terminal_says_yes_and_writes_and_opens_the_help(self):
        opener_dir = self.folder.file("bin")
        os.makedirs(opener_dir)
        opened = self.folder.file("opened.txt")
        opener = os.path.join(opener_dir, "xdg-open")
        with open(opener, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s' \"$1\" > '%s'\n" % opened)
        os.chmod(opener, 0o755)
        env = dict(os.environ, PATH=opener_dir + ":" + os.environ["PATH"])
        env.pop("DISPLAY", None)

        # Enter alone is the default button, Yes; standard error is a file, so the terminal
        # shows the text before the question.
        self.assertEqual(self.folder.answer_on_terminal(env, b"", self), 1)
        self.assertIn("Die JobFile konnte nicht gefunden werden.\r\nHilfe anzeigen?\r\n%s - [J]a / [n]ein? " % CAPTION,
                      self.folder.terminal_output.decode())
        self.assertEqual(self.folder.read("stderr.txt"), CAPTION + ": " + NOT_FOUND + "\n")
        with open(self.folder.file("Vormlift.Help.html"), "rb") as f:
            written = f.read()
        with open(os.environ["VORMLIFT_HELP_DOCUMENT"], "rb") as f:
            self.assertEqual(written, f.read())
        self.assertTrue(wait_for_file(opened))
        self.assertEqual(self.folder.read("opened.txt"), self.folder.file("Vormlift.Help.html"))

    @unittest.skipIf(ON_WINE, "the terminal prompt is the Linux program's")
    def test_without_a_program_to_open_the_help_a_message_says_where_it_lies(self):
        empty = self.folder.file("no-programs")
        os.makedirs(empty)
        env = dict(os.environ, PATH=empty)  # no xdg-open anywhere
        env.pop("DISPLAY", None)
        # Yes to the help question, then OK to the message that follows it.
        self.assertEqual(self.folder.answer_on_terminal(env, b"\n", self), 1)
        written = self.folder.file("Vormlift.Help.html")
        self.assertTrue(os.path.isfile(written))
        self.assertEqual(self.folder.read("stderr.txt"),
                         CAPTION + ": " + NOT_FOUND + "\n" + CAPTION + ": Das Hilfedokument konnte nicht geöffnet "
                         "werden, da kein Programm zum Öffnen gestartet werden konnte (dafür wird xdg-open aus dem "
                         "Paket xdg-utils gebraucht). Es liegt hier:\n> " + written + "\n")

    @unittest.skipIf(ON_WINE, "the terminal prompt is the Linux program's")
    def test_without_a_terminal_the_question_counts_as_no(self):
        result = self.folder.run()
        self.assertEqual(result.records(), [NOT_FOUND])
        self.assertFalse(os.path.exists(self.folder.file("Vormlift.Help.html")))


def wait_for_file(path):
    from program import wait_for
    return wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0, timeout=30)


if __name__ == "__main__":
    unittest.main()
