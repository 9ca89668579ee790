"""Jobs that roll back, end to end: killed at a few random moments (the long runs are
scripts/kill-rollback.sh), a read-only file in the middle, and a Cancel."""
import glob
import os
import random
import subprocess
import time
import unittest

from kill_rollback import UPDATE_FILES, Scenario, journal_directory, kill_at_random_moments
from program import CAPTION, ON_WINE, DialogsOnXvfb, ProgramFolder, wait_for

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


class OneRunPerJobFile(unittest.TestCase):
    def test_a_second_run_of_the_same_job_file_waits_for_the_first(self):
        folder = ProgramFolder()
        self.addCleanup(folder.cleanup)
        state = folder.file("state")
        folder.write("Vormlift.xml", "<vormlift><job><name>slow</name><predelay>2000</predelay></job></vormlift>")
        env = dict(os.environ, XDG_STATE_HOME=state)
        env.pop("DISPLAY", None)
        start = lambda: subprocess.Popen(folder.command(["/silent"]), cwd=folder.path, env=env,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        locks = lambda: glob.glob(os.path.join(journal_directory(state) or folder.file("none"), "jobfile-*.lock"))
        first = start()
        self.assertTrue(wait_for(locks, timeout=60), "the first run took no lock")
        second = start()
        results = []
        for process in (first, second):
            _, stderr = process.communicate(timeout=120)
            results.append((time.monotonic(), stderr))
        self.assertEqual([stderr for _, stderr in results], [b"", b""])
        # Side by side both would be done within a second of each other: the second waited for
        # the first to end before its own two seconds.
        self.assertGreaterEqual(results[1][0] - results[0][0], 1.5)
        self.assertEqual(locks(), [])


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
