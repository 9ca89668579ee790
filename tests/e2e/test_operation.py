"""What callers and support see of a run: exit codes, the support log, usage and version, the
Linux command line and the name the program was started by."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from program import CAPTION, ON_WINE, SEP, FolderOnXvfb, ProgramFolder, TestWindow, run_program

WINDOW_CLASS = "VormliftTestWnd"
WINDOW_TITLE = "Meine Anwendung"
NOT_FOUND = "Die JobFile konnte nicht gefunden werden.\nHilfe anzeigen?"
STAMP = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z "
VERSION = os.environ.get("VORMLIFT_VERSION", "")


def copy_job(name, source="in.txt", target="out\\in.txt", extra=""):
    return ("<job><name>%s</name>%s<object><source>.\\%s</source><target>.\\%s</target></object></job>"
            % (name, extra, source, target))


def job_file(*jobs):
    return "<vormlift>%s</vormlift>" % "".join(jobs)


class ExitCodes(unittest.TestCase):
    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)
        self.folder.write("in.txt", "12345")

    def test_each_exit_code_from_what_the_run_met(self):
        cases = (
            ("copied, nothing reported", job_file(copy_job("copy")), ("/silent",), 0, True),
            ("an execute file that is missing", job_file(copy_job("copy", extra="<execute>.\\gone.exe</execute>")),
             ("/silent",), 1, True),
            ("a malformed job file", "<vormlift><job>", ("/silent",), 1, False),
            ("no job file", None, ("/silent",), 1, False),
            ("an unknown switch", job_file(copy_job("copy")), ("/silent", "--jobfile", "x"), 3, False),
            ("an unknown switch first", job_file(copy_job("copy")), ("-silent",), 3, False),
        )
        if ON_WINE:  # each start costs a second there: one case per code (test_startup has the others)
            cases = cases[:2] + cases[-1:]
        for title, xml, args, code, copied in cases:
            shutil.rmtree(self.folder.file("out"), ignore_errors=True)
            if os.path.exists(self.folder.file("Vormlift.xml")):
                os.remove(self.folder.file("Vormlift.xml"))
            if xml is not None:
                self.folder.write("Vormlift.xml", xml)
            result = self.folder.run(*args)
            self.assertEqual(result.code, code, title)
            self.assertEqual(os.path.exists(self.folder.file("out", "in.txt")), copied, title)
            self.assertEqual(result.code == 0, result.stderr == "", title)
        self.assertEqual(result.records(), ["Der Parameter '-silent' ist unbekannt.\nAufruf und Parameter zeigt: %s /?"
                                            % CAPTION])

    @unittest.skipIf(ON_WINE, "the Linux terminal prompt; Cancel under Wine: test_message_box")
    def test_cancel_on_the_terminal_gives_2_and_enter_takes_the_default(self):
        self.folder.write("Vormlift.xml", job_file(copy_job("first", extra="<execute>.\\gone.exe</execute>"),
                                                   copy_job("second", target="out\\second.txt")))
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        self.assertEqual(self.folder.answer_on_terminal(env, b"a", self, expect=b"[a]bbrechen"), 2)
        self.assertTrue(os.path.exists(self.folder.file("out", "in.txt")))
        self.assertFalse(os.path.exists(self.folder.file("out", "second.txt")))  # the run ended at once
        # Standard error went to a file: the terminal shows the text before the question.
        self.assertIn(b"konnte folgende Datei nicht ausgef\xc3\xbchrt werden", self.folder.terminal_output)
        self.assertEqual(self.folder.answer_on_terminal(env, b"", self, expect=b"[a]bbrechen"), 1)  # Enter: OK
        self.assertTrue(os.path.exists(self.folder.file("out", "second.txt")))


class SupportLog(FolderOnXvfb, unittest.TestCase):
    def test_the_log_keeps_start_records_objects_closed_windows_and_end(self):
        self.folder.write("in.txt", "12345")
        self.folder.write("tree/a.txt", "abc")
        self.folder.write("tree/sub/b.txt", "defg")
        self.folder.write("support.log", "an earlier run\n")
        window = TestWindow(self.xvfb, WINDOW_CLASS, WINDOW_TITLE, self.folder.file("window.txt"))
        self.addCleanup(window.stop)
        close = "<closeapp><class>%s</class><window></window></closeapp>" % WINDOW_CLASS
        self.folder.write("Vormlift.xml", job_file(
            copy_job("Update", extra=close).replace(
                "</job>", "<object><source>.\\tree</source><target>.\\copy</target></object>"
                          "<object><source>.\\locked\\x.txt</source><target>.\\in.txt\\x.txt</target></object>"
                          "</job>")))
        self.folder.write("locked/x.txt", "x")
        result = self.folder.run("/silent", "/log", ".\\support.log", env=self.xvfb.env)
        self.assertTrue(window.closed())
        self.assertEqual(result.code, 1)
        self.assertEqual(len(result.records()), 1)
        self.assertEqual(self.folder.read("copy/sub/b.txt"), "defg")

        with open(self.folder.file("support.log"), encoding="utf-8") as f:
            lines = f.read().split("\n")
        self.assertEqual(lines[0], "an earlier run")  # appended to, never truncated
        self.assertEqual(lines[-1], "")
        body = lines[1:-1]
        for line in body:
            self.assertRegex(line, "^" + STAMP + "(INFO|WARN|ERROR) ")
        stamp = len("2026-01-31T12:00:00.000Z ")
        records = [line[stamp:] for line in body]
        start = records[0]
        self.assertTrue(start.startswith("INFO Start: Vormlift %s; Befehlszeile: " % VERSION), start)
        self.assertIn("/log", start)
        self.assertTrue(start.endswith("; JobFile: " + self.folder.native("Vormlift.xml")), start)
        self.assertEqual(records[1], "INFO Job 'update' beginnt")
        self.assertRegex(records[2], r"^INFO Fenster geschlossen: Job 'update'; Klasse: %s; Fenster: ; \S" % WINDOW_CLASS)
        objects = [re.sub(r"Dauer: \d+ ms$", "Dauer: N ms", record) for record in (records[3], records[4], records[6])]
        self.assertEqual(objects, [
            "INFO Objekt: Job 'update'; copy; Quelle: %s; Ziel: %s; Dateien: 1; Bytes: 5; Dauer: N ms"
            % (self.folder.native("in.txt"), self.folder.native("out/in.txt")),
            "INFO Objekt: Job 'update'; copy; Quelle: %s; Ziel: %s; Dateien: 2; Bytes: 7; Dauer: N ms"
            % (self.folder.native("tree"), self.folder.native("copy")),
            "INFO Objekt: Job 'update'; copy; Quelle: %s; Ziel: %s; Dateien: 0; Bytes: 0; Dauer: N ms"
            % (self.folder.native("locked/x.txt"), self.folder.native("in.txt/x.txt"))])
        # The failure's record comes while its object is carried out, as on standard error with
        # its lines joined into one.
        self.assertEqual(records[5], "WARN " + " | ".join(line for line in result.stderr.split("\n") if line))
        self.assertEqual(records[7:], ["INFO Job 'update' beendet", "INFO Ende: Exit-Code 1"])

    def test_a_log_that_cannot_be_written_does_not_stop_the_run(self):
        self.folder.write("in.txt", "12345")
        self.folder.write("Vormlift.xml", job_file(copy_job("copy")))
        os.makedirs(self.folder.file("a-directory"))
        targets = [".\\a-directory", ".\\no-such-folder\\x.log"]
        if not ON_WINE:
            os.mkfifo(self.folder.file("fifo"))  # nobody reads it: opening it must not wait
            targets.append(".\\fifo")
        for target in targets:
            shutil.rmtree(self.folder.file("out"), ignore_errors=True)
            result = self.folder.run("/silent", "/log", target, timeout=30)
            self.assertEqual((result.code, result.stderr), (0, ""), target)
            self.assertEqual(self.folder.read("out/in.txt"), "12345", target)
        self.assertEqual(os.listdir(self.folder.file("a-directory")), [])
        self.assertFalse(os.path.exists(self.folder.file("no-such-folder")))


class UsageAndVersion(unittest.TestCase):
    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)
        self.folder.write("in.txt", "12345")
        self.folder.write("Vormlift.xml", job_file(copy_job("copy")))

    def test_each_switch_prints_and_runs_nothing(self):
        # Under Wine, where each start costs a second, each switch once as written.
        usage = (("/?",), ("/help",), ("-h",), ("--help",)) + (() if ON_WINE else (("/HELP",), ("/silent", "--help")))
        version = (("/version",), ("--version",)) + (() if ON_WINE else (("/Version",),))
        for args in usage:
            result = self.folder.run(*args)
            self.assertEqual((result.code, result.stderr), (0, ""), args)
            self.assertTrue(result.stdout.startswith("Vormlift %s: " % VERSION), args)
            for text in ("Aufruf: %s [/jobfile PFAD]" % CAPTION, "/log PFAD", "Exit-Codes:",
                         "3  die Befehlszeile war nicht verwendbar", "Vormlift.Help.html"):
                self.assertIn(text, result.stdout, args)
            # A terminal of 80 columns shows every line whole (one column per character here).
            widest = max(result.stdout.splitlines(), key=len)
            self.assertLessEqual(len(widest), 79, widest)
        for args in version:
            result = self.folder.run(*args)
            self.assertEqual((result.code, result.stdout, result.stderr), (0, "Vormlift %s\n" % VERSION, ""), args)
        self.assertFalse(os.path.exists(self.folder.file("out")))
        # As an argument a switch is a word like any other: the job file "-h" is missing.
        if not ON_WINE:  # the same words on Windows: Operation.UsageAndVersion... in the unit tests
            result = self.folder.run("/silent", "/jobfile", "-h")
            self.assertEqual((result.code, result.stdout, result.records()), (1, "", [NOT_FOUND]))

    @unittest.skipUnless(ON_WINE, "only the Windows program has a version record")
    def test_the_version_record_says_what_version_says(self):
        # The program reads its own record through conditions: each job runs when its block holds
        # exactly the expected text.
        expected = (("fileversion", VERSION), ("productversion", VERSION),
                    ("legalcopyright", "Copyright (C) 2026 Vormlift-Entwicklerteam"))
        self.folder.write("in.txt", "x")
        self.folder.write("Vormlift.xml", "<vormlift>%s</vormlift>" % "".join(
            "<condition><name>%s</name><file>.\\%s</file><block>%s</block><method>valence</method>"
            "<operator>equal</operator><reference>%s</reference></condition>" % (block, os.path.basename(self.folder.exe),
                                                                              block, text)
            + copy_job(block, target=block + ".txt", extra="<conditioned>%s</conditioned>" % block)
            for block, text in expected))
        result = self.folder.run("/silent")
        self.assertEqual((result.code, result.records()), (0, []))
        for block, _ in expected:
            self.assertTrue(os.path.exists(self.folder.file(block + ".txt")), block)


class StartedAs(unittest.TestCase):
    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)

    def test_a_program_started_as_setup2_is_named_and_placed_after_it(self):
        # Linux: a link in another folder; Windows: a copy, as an installer renames the program.
        os.makedirs(self.folder.file("setup"))
        self.folder.write("setup/in.txt", "12345")
        self.folder.write("setup/Vormlift.xml", job_file(copy_job("copy", extra="<execute>.\\gone.exe</execute>")))
        if ON_WINE:
            started = self.folder.file("setup", "Setup2.exe")
            shutil.copy2(self.folder.exe, started)
        else:
            started = self.folder.file("setup", "Setup2")
            os.symlink(self.folder.exe, started)
        # Called by its full path, and (on Linux, where the shell's path is the program's) relative
        # to the current directory.
        for directory in (self.folder.path,) + (() if ON_WINE else (self.folder.file("setup"),)):
            command = self.folder.command(["/silent"])
            command[1 if ON_WINE else 0] = started if directory == self.folder.path else "." + os.sep + "Setup2" + (
                ".exe" if ON_WINE else "")
            completed = run_program(command, cwd=directory, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, timeout=120)
            stderr = completed.stderr.decode()
            self.assertEqual(completed.returncode, 1, directory)
            self.assertTrue(stderr.startswith("Setup2: Nach der Ausführung des Jobs 'copy'"), stderr)
            # The program directory is the link's: its job file ran, relative paths mean its folder.
            self.assertIn(os.sep.join(["setup", "gone.exe"]) if not ON_WINE else "setup\\gone.exe", stderr)
            self.assertEqual(self.folder.read("setup/out/in.txt"), "12345")
            shutil.rmtree(self.folder.file("setup", "out"))


@unittest.skipIf(ON_WINE, "Linux passes the arguments as words")
class LinuxCommandLine(unittest.TestCase):
    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)
        self.folder.write("in.txt", "12345")

    def test_a_path_with_two_blanks_is_found(self):
        self.folder.write("My  Jobs/update job.xml", job_file(copy_job("copy")))
        result = self.folder.run("/silent", "/jobfile", self.folder.file("My  Jobs", "update job.xml"))
        self.assertEqual((result.code, result.stderr), (0, ""))
        self.assertEqual(self.folder.read("out/in.txt"), "12345")

    def test_an_absolute_path_below_the_root_is_an_argument(self):
        # "/update.xml" has no second slash: it was once taken for an unknown parameter.
        try:
            handle, path = tempfile.mkstemp(dir="/", prefix="vormlift-e2e-", suffix=".xml")
        except OSError:
            self.skipTest("the root directory is not writable")
        self.addCleanup(os.remove, path)
        with os.fdopen(handle, "w") as f:
            f.write(job_file(copy_job("copy")))  # ".\" is the program's folder, wherever the job file is
        self.folder.write("Vormlift.xml", job_file(copy_job("default", target="out\\default.txt")))
        result = self.folder.run("/jobfile", path, "/SILENT")
        self.assertEqual((result.code, result.stderr), (0, ""))
        self.assertEqual(self.folder.listing("out"), {"in.txt": "12345"})  # the default job file did not run

    def test_an_empty_runjob_argument_selects_no_job(self):
        self.folder.write("Vormlift.xml", job_file(copy_job("copy")))
        result = self.folder.run("/silent", "/runjob", "")
        self.assertEqual((result.code, result.stderr), (0, ""))
        self.assertFalse(os.path.exists(self.folder.file("out")))


if __name__ == "__main__":
    unittest.main()
