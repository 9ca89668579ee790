"""Jobs that roll back, end to end: killed at a few random moments (the long runs are
scripts/kill-rollback.sh), a read-only file in the middle, and a Cancel."""
import os
import random
import subprocess
import unittest

from kill_rollback import UPDATE_FILES, Scenario, kill_at_random_moments
from program import CAPTION, ON_WINE, DialogsOnXvfb, ProgramFolder, ProgramProcess, wait_for

ACCESS_DENIED = "0x5" if ON_WINE else "0xD"
ROLLED_BACK = ("Der Job 'update' wurde nicht vollständig ausgeführt und deshalb zurückgesetzt. Alle Dateien sind "
               "wieder so, wie sie vor dem Job waren.")


def delete_failed(path):
    return ("Bei der Ausführung des Jobs 'update' konnte folgendes Objekt nicht gelöscht werden:\n> Quelle: %s\n\n"
            "Error Code: %s" % (path, ACCESS_DENIED))


def records(stderr):
    """The records on standard error, one text each."""
    return [part.rstrip("\n") for part in stderr.split(CAPTION + ": ")[1:]]


class KilledRuns(unittest.TestCase):
    def test_after_a_kill_at_any_moment_the_next_start_leaves_the_old_or_the_new_folder(self):
        # The long runs copy 5,000 files; a program under Wine takes a second or more to start.
        scenario = Scenario(update_files=500 if ON_WINE else UPDATE_FILES)
        self.addCleanup(scenario.cleanup)
        seed = random.randrange(1 << 30)
        counts, failures = kill_at_random_moments(scenario, 1 if ON_WINE else 3, seed, report=lambda line: None)
        self.assertEqual(failures, [], "seed %d" % seed)
        self.assertEqual(counts["other"], 0)


class FailedObject(unittest.TestCase):
    def test_a_read_only_file_in_the_middle_gives_the_old_folder_byte_for_byte(self):
        scenario = Scenario(update_files=200)
        self.addCleanup(scenario.cleanup)
        scenario.fresh_app()
        read_only = os.path.join(scenario.folder.path, "app", "obsolete", "part03", "old150.txt")
        os.chmod(read_only, 0o444)  # no write bit: read-only for root too, and under Wine
        before = scenario.app()
        _, stderr = scenario.run()
        self.assertEqual(records(stderr), [delete_failed(scenario.folder.native("app/obsolete/part03/old150.txt")),
                                           ROLLED_BACK])
        self.assertEqual(scenario.app(), before)
        self.assertEqual(scenario.leftovers(), [])
        self.assertEqual(scenario.journals(), [])


class OneRunPerJobFile(DialogsOnXvfb, unittest.TestCase):
    def test_a_second_run_through_a_hard_link_waits_for_the_first(self):
        folder = ProgramFolder()
        self.addCleanup(folder.cleanup)
        # The job stops at its message: a window to close that is not there.
        folder.write("Vormlift.xml", "<vormlift><job><name>wait</name><closeapp><class>NoSuchClass</class>"
                                     "<failjob>yes</failjob></closeapp></job></vormlift>")
        os.link(folder.file("Vormlift.xml"), folder.file("link.xml"))
        env = dict(os.environ, XDG_STATE_HOME=folder.file("state"), DISPLAY=self.xvfb.display)
        self.process = ProgramProcess(folder.command([]), cwd=folder.path, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.addCleanup(lambda: self.process.poll() is None and self.process.kill())
        search = lambda: self.xvfb.xdotool("search", "--onlyvisible", "--name", "^%s$" % CAPTION)
        shown = wait_for(lambda: search() or self.process.poll() is not None, timeout=120)
        self.assertTrue(search(), "the first run showed no message")

        # The first run holds its job file while its message is up: the second, by the other
        # name, notes in its log that it waits. (Silent, it shows nothing; on the same display,
        # as a Wine server serves one display only.)
        second = ProgramProcess(folder.command(["/silent", "/jobfile", ".\\link.xml", "/log", ".\\second.log"]),
                                  cwd=folder.path, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE)
        self.addCleanup(lambda: second.poll() is None and second.kill())
        log = lambda: os.path.exists(folder.file("second.log")) and folder.read("second.log")
        waiting = "Ein anderer Vormlift führt diese JobFile aus: warte auf sein Ende"
        self.assertTrue(wait_for(lambda: waiting in (log() or "") or second.poll() is not None, timeout=120))
        self.assertIn(waiting, log(), "the second run did not wait")
        self.assertIsNone(second.poll())

        self.answer(shown[-1], "Return")
        _, first_stderr = self.process.communicate(timeout=120)
        _, second_stderr = second.communicate(timeout=120)
        not_found = ("Der Job 'wait' kann nicht ausgeführt werden, da folgende Anwendung nicht ausfindig gemacht "
                     "werden konnte:\n> Klasse: NoSuchClass")
        # Then the second ran its job, after the first had ended.
        self.assertEqual(records(first_stderr.decode()), [not_found])
        self.assertEqual(records(second_stderr.decode()), [not_found])
        self.assertEqual(second.returncode, 1)


class Cancel(DialogsOnXvfb, unittest.TestCase):
    def test_cancel_on_a_failure_rolls_the_job_back_and_ends_the_run(self):
        scenario = Scenario(update_files=200)
        self.addCleanup(scenario.cleanup)
        scenario.fresh_app()
        read_only = os.path.join(scenario.folder.path, "app", "obsolete", "part03", "old150.txt")
        os.chmod(read_only, 0o444)
        # A second job that must not run after the Cancel.
        scenario.write_job(extra="")
        scenario.folder.write("Vormlift.xml", scenario.folder.read("Vormlift.xml").replace(
            "</vormlift>", "<job><name>later</name><object><source>.\\update.zip</source>"
                           "<target>.\\app\\later.zip</target></object></job></vormlift>"))
        before = scenario.app()
        self.process = scenario.start(display=self.xvfb.display)
        self.addCleanup(lambda: self.process.poll() is None and self.process.kill())
        search = lambda: self.xvfb.xdotool("search", "--onlyvisible", "--name", "^%s$" % CAPTION)
        first = wait_for(lambda: search() or self.process.poll() is not None, timeout=120)
        self.assertTrue(search(), "no message appeared")
        self.answer(first[-1], "Escape")  # Cancel
        second = wait_for(lambda: [w for w in search() if w != first[-1]] or self.process.poll() is not None,
                          timeout=120)
        self.assertTrue(second and self.process.poll() is None, "no rollback message appeared")
        self.answer(second[-1], "Return")
        self.process.wait(timeout=120)
        stderr = scenario.errors()
        self.assertEqual(records(stderr), [delete_failed(scenario.folder.native("app/obsolete/part03/old150.txt")),
                                           ROLLED_BACK])
        self.assertEqual(scenario.app(), before)
        self.assertEqual(scenario.leftovers(), [])
        self.assertEqual(scenario.journals(), [])


if __name__ == "__main__":
    unittest.main()
