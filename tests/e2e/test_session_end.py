"""The end of the Windows session as a Cancel: a job that rolls back holds the session's end back
while it runs, rolls back and ends the run with exit code 2. Windows only (under Wine): the
session's messages are sent to the program's session window by a small helper, as Windows sends
them at logoff or shutdown."""
import os
import subprocess
import unittest

from kill_rollback import Scenario
from program import ON_WINE, Xvfb, wait_for
from test_signals import ROLLED_BACK, read, records

END_SESSION = os.environ.get("VORMLIFT_END_SESSION", "")
WINE_RUN = os.environ.get("VORMLIFT_WINE_RUN", "")


def wine_path(path):
    """A path of this machine as a Windows program under Wine names it."""
    return "Z:" + path.replace("/", "\\")


@unittest.skipUnless(ON_WINE and END_SESSION, "the session of Windows")
class SessionEnd(unittest.TestCase):
    def test_the_end_of_the_session_is_held_back_and_the_job_rolls_back(self):
        xvfb = Xvfb()  # Wine makes windows, the hidden ones too, only with a display
        self.addCleanup(xvfb.stop)
        scenario = Scenario(update_files=3000)
        self.addCleanup(scenario.cleanup)
        scenario.fresh_app()
        old = scenario.app()
        environment = dict(os.environ, **scenario.env(), **xvfb.env)
        log = os.path.join(scenario.state, "run.log")
        scenario.stderr_path = scenario.folder.file("stderr.txt")
        args = ["/silent", "/jobfile", ".\\Vormlift.xml", "/log", wine_path(log)]
        with open(scenario.stderr_path, "wb") as stderr:
            process = subprocess.Popen(scenario.folder.command(args), cwd=scenario.folder.path, env=environment,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr)
        first_new = os.path.join(scenario.folder.path, "app", "lib00", "file0030.bin")
        self.assertTrue(wait_for(lambda: os.path.exists(first_new) or process.poll() is not None, 120),
                        "the job wrote nothing")
        self.assertIsNone(process.poll(), "the job ended before the session did")
        answer = os.path.join(scenario.state, "answer.txt")
        ended = subprocess.run([WINE_RUN, END_SESSION, wine_path(answer)],
                               env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        self.assertEqual(ended.returncode, 0)
        self.assertEqual(read(answer).strip(), "refused")  # held back while the job runs
        self.assertEqual(process.wait(timeout=300), 2)
        self.assertEqual(records(scenario.errors()), [ROLLED_BACK])
        self.assertEqual(scenario.app(), old)
        self.assertEqual(scenario.leftovers(), [])
        self.assertEqual(scenario.journals(), [])
        self.assertTrue(read(log).rstrip("\n").endswith("Ende: Exit-Code 2"), read(log)[-300:])


if __name__ == "__main__":
    unittest.main()
