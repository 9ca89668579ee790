"""Closing running applications for real: an X11 window under Xvfb, or a Win32 window under Wine."""
import os
import unittest

from program import ON_WINE, FolderOnXvfb, TestWindow

CLASS = "VormliftTestWnd"
TITLE = "Meine Anwendung"


def job(name, failjob, window_class, title, target="ran.txt"):
    return """<job><name>%s</name>
  <closeapp><class>%s</class><window>%s</window><failjob>%s</failjob></closeapp>
  <object><source>.\\marker.txt</source><target>.\\%s</target></object>
</job>""" % (name, window_class, title, failjob, target)


def job_file(*jobs):
    return "<vormlift>%s</vormlift>" % "".join(jobs)


def not_found(klass, title, job_name="close"):
    text = ("Der Job '%s' kann nicht ausgeführt werden, da folgende Anwendung nicht ausfindig gemacht werden konnte:"
            % job_name)
    if klass:
        text += "\n> Klasse: " + klass
    if title:
        text += "\n> Fenster: " + title
    return text


class CloseApplications(FolderOnXvfb, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.folder.write("marker.txt", "x")

    def start_window(self):
        # Each window records into a file of its own, so no line of an earlier one counts.
        self.windows = getattr(self, "windows", 0) + 1
        window = TestWindow(self.xvfb, CLASS, TITLE, self.folder.file("window%d.txt" % self.windows))
        self.addCleanup(window.stop)
        return window

    def run_job(self, failjob, window_class, title):
        self.folder.write("Vormlift.xml", job_file(job("Close", failjob, window_class, title)))
        return self.folder.run("/silent", env=self.xvfb.env)

    def test_a_running_window_is_asked_to_close(self):
        # Class and title are compared ignoring case, as the window search of Windows does.
        for criteria in ((CLASS, ""), ("", TITLE.upper()), (CLASS.lower(), TITLE)):
            window = self.start_window()
            result = self.run_job("yes", *criteria)
            self.assertEqual(result.records(), [], criteria)
            self.assertTrue(window.closed(), criteria)
            self.assertTrue(os.path.exists(self.folder.file("ran.txt")), criteria)
            os.remove(self.folder.file("ran.txt"))

    def test_a_missing_window_follows_failjob(self):
        # One run with a job for each case, named after its failjob value and copying to a file
        # of its own.
        window = self.start_window()
        cases = (("yes", "NoSuchClass", "", [not_found("NoSuchClass", "", "yes")], False),
                 ("", "", "No such title", [not_found("", "No such title", "empty")], False),
                 ("no", "NoSuchClass", "", [], True),
                 ("vielleicht", "NoSuchClass", "", [
                     "Der Job 'vielleicht' kann nicht ausgeführt werden, da der Wert des Attributes 'failjob' "
                     "nicht zugeordnet werden konnte."], False))
        self.folder.write("Vormlift.xml", job_file(*[
            job(failjob or "empty", failjob, window_class, title, "ran-%s.txt" % (failjob or "empty"))
            for failjob, window_class, title, _, _ in cases]))
        records = self.folder.run("/silent", env=self.xvfb.env).records()
        for failjob, _, _, expected, runs in cases:
            name = failjob or "empty"
            self.assertEqual([r for r in records if r.startswith("Der Job '%s' " % name)], expected, failjob)
            self.assertEqual(os.path.exists(self.folder.file("ran-%s.txt" % name)), runs, failjob)
        self.assertEqual(len(records), sum(len(expected) for _, _, _, expected, _ in cases), records)
        self.assertNotIn("closed", window.lines())

    @unittest.skipIf(ON_WINE, "a display is always there for Wine's windows")
    def test_without_a_display_no_window_is_found(self):
        self.folder.write("Vormlift.xml", job_file(job("Close", "yes", CLASS, "")))
        result = self.folder.run("/silent")
        self.assertEqual(result.records(), [not_found(CLASS, "")])


if __name__ == "__main__":
    unittest.main()
