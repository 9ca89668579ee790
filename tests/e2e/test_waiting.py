"""Waiting for a closed application to end, and riding out a file it still holds: an X11 window
under Xvfb, or a Win32 window and a program holding a file under Wine."""
import os
import subprocess
import unittest

from program import CAPTION, ON_WINE, WINE_RUN, FolderOnXvfb, ProgramFolder, ProgramProcess, TestWindow, wait_for

CLASS = "VormliftSlowWnd"


def copy_failed(job, source, target, code):
    return ("Bei der Ausführung des Jobs '%s' konnte folgendes Objekt nicht kopiert werden:\n> Quelle: %s\n"
            "> Ziel: %s\n\nError Code: 0x%X" % (job, source, target, code))


class WaitingForApplications(FolderOnXvfb, unittest.TestCase):
    def start_window(self, *more):
        window = TestWindow(self.xvfb, CLASS, "Langsam", self.folder.file("window.txt"), *more)
        self.addCleanup(window.stop)
        return window

    def close_and_copy(self, wait="", retry="", objects=()):
        """A job that closes the test window and then copies its record to after.txt."""
        wait_element = "<wait>%s</wait>" % wait if wait != "" else ""
        retry_element = "<retry>%s</retry>" % retry if retry != "" else ""
        copies = "".join("<object><source>.\\%s</source><target>.\\%s</target></object>" % pair
                         for pair in list(objects) + [("window.txt", "after.txt")])
        self.folder.write("Vormlift.xml", "<vormlift><job><name>close</name>%s<closeapp><class>%s</class>%s"
                                          "</closeapp>%s</job></vormlift>" % (retry_element, CLASS, wait_element, copies))
        return self.folder.run("/silent", env=self.xvfb.env)

    @unittest.skipIf(ON_WINE, "the X11 window of a Linux program")
    def test_objects_run_once_the_closed_x11_application_has_ended(self):
        # With its process named on the window, the process is waited for (its window goes at
        # once); without, the window is.
        for mode, delay in (("pid", "2000"), ("nopid", "1000")):
            self.start_window(delay, mode)
            result = self.close_and_copy()
            self.assertEqual((result.code, result.records()), (0, []), mode)
            self.assertEqual(self.folder.read("after.txt").split(), ["ready", "closed", "exited"], mode)
            os.remove(self.folder.file("window.txt"))

    @unittest.skipIf(ON_WINE, "the X11 window of a Linux program")
    def test_a_window_that_names_no_process_of_this_system_is_not_taken_for_ended(self):
        # The window names a process id that does not exist here and goes at once; the X server
        # knows the real client, whose end is waited for.
        self.start_window("1500", "wrongpid")
        result = self.close_and_copy()
        self.assertEqual((result.code, result.records()), (0, []))
        self.assertEqual(self.folder.read("after.txt").split(), ["ready", "closed", "exited"])

    def test_the_wait_ends_at_its_bound(self):
        more = ("3000", "pid") if not ON_WINE else ("3000", self.folder.native("held.dll"))
        self.folder.write("held.dll", "old")
        self.start_window(*more)
        result = self.close_and_copy(wait="300")
        self.assertEqual((result.code, result.records()), (0, []))
        # Copied after the bound, before the application ended.
        self.assertEqual(self.folder.read("after.txt").split(), ["ready", "closed"])

    @unittest.skipUnless(ON_WINE, "a running Windows program holds its files; on Linux an open file is replaced")
    def test_objects_run_once_the_closed_win32_application_has_ended(self):
        # The application holds its DLL without sharing until its process ends, two seconds
        # after its window went; the job does not retry, so only the wait lets the copy succeed.
        self.folder.write("app.dll", "old")
        self.folder.write("update/app.dll", "new")
        self.start_window("2000", self.folder.native("app.dll"))
        result = self.close_and_copy(retry="0", objects=[("update\\app.dll", "app.dll")])
        self.assertEqual((result.code, result.records()), (0, []))
        self.assertEqual(self.folder.read("app.dll"), "new")
        self.assertEqual(self.folder.read("after.txt").split(), ["ready", "closed", "exited"])


@unittest.skipUnless(ON_WINE, "a running Windows program holds its files; on Linux an open file is replaced")
class FilesInUse(unittest.TestCase):
    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)
        self.helper = os.environ.get("VORMLIFT_HOLD_FILE", "")
        if not self.helper:
            raise unittest.SkipTest("VORMLIFT_HOLD_FILE is not set")

    def hold(self, relative):
        """Holds a file until release() (or the end of the test)."""
        holder = subprocess.Popen([WINE_RUN, self.helper, self.folder.native(relative), self.folder.native("release"),
                                   self.folder.native("holder.txt")],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(holder.wait, 30)
        self.addCleanup(self.release)
        self.assertTrue(wait_for(lambda: os.path.exists(self.folder.file("holder.txt")) and "ready" in self.folder.read("holder.txt"),
                                 timeout=60))

    def release(self):
        with open(self.folder.file("release"), "w"):
            pass

    def test_a_file_held_open_is_replaced_once_let_go(self):
        # One run, two jobs: without retry the held file fails at once as ever (replacing a
        # file that is held is access denied); the holder lets go only after that failure, and
        # the same copy with retry waits for it, then succeeds.
        self.folder.write("app.dll", "old")
        self.folder.write("update/app.dll", "new")
        self.folder.write("update/other.dll", "other")
        objects = ("<object><source>.\\update\\other.dll</source><target>.\\other.dll</target></object>"
                   "<object><source>.\\update\\app.dll</source><target>.\\app.dll</target></object>")
        self.folder.write("Vormlift.xml", "<vormlift><job><name>sofort</name><retry>0</retry>%s</job>"
                                          "<job><name>warten</name><retry>120000</retry>%s</job></vormlift>"
                          % (objects, objects))
        self.hold("app.dll")
        process = ProgramProcess(self.folder.command(["/silent"]), cwd=self.folder.path, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        failed = copy_failed("sofort", self.folder.native("update/app.dll"), self.folder.native("app.dll"), 0x5)
        self.assertTrue(wait_for(lambda: failed in process.output("stderr").decode("utf-8", "replace")
                                 or process.poll() is not None, timeout=120), "the first job did not fail")
        self.assertIsNone(process.poll(), "the run ended before the file was let go")
        self.release()
        _, stderr = process.communicate(timeout=120)
        self.assertEqual((process.returncode, stderr.decode()), (1, CAPTION + ": " + failed + "\n"))
        self.assertEqual(self.folder.read("app.dll"), "new")
        self.assertEqual(self.folder.read("other.dll"), "other")
        self.assertIn("released", self.folder.read("holder.txt"))

if __name__ == "__main__":
    unittest.main()
