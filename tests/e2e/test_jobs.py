"""Jobs that copy, move and delete files, run by the real program."""
import os
import subprocess
import unittest

from program import ON_WINE, ProgramFolder, wait_for

STAGE_AND_INSTALL = """<vormlift>
  <job>
    <name>stage</name>
    <object><source>.\\share\\update</source><target>.\\temp\\update</target></object>
  </job>
  <job>
    <name>install</name>
    <object><source>.\\temp\\update</source><target>.\\app</target><action>MOVE</action></object>
    <object><source>.\\app\\old.ini</source><action>delete</action></object>
    <object><source>.\\app\\cache</source><action>Delete</action></object>
  </job>
</vormlift>
"""


class Jobs(unittest.TestCase):
    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)

    def test_copy_into_a_temporary_folder_then_move_into_place_and_delete(self):
        for path, text in {"app/app.bin": "v1", "app/lib/core.txt": "core v1", "app/old.ini": "outdated",
                           "app/keep.txt": "kept", "app/cache/a/b.tmp": "cached",
                           "share/update/app.bin": "v2", "share/update/lib/core.txt": "core v2",
                           "share/update/lib/new.txt": "new", "share/update/docs/readme.txt": "read me"}.items():
            self.folder.write(path, text)
        self.folder.write("Vormlift.xml", STAGE_AND_INSTALL)

        result = self.folder.run("/silent")
        self.assertEqual((result.code, result.stdout, result.stderr), (0, "", ""))
        self.assertEqual(self.folder.listing("app"), {
            "app.bin": "v2", "lib/core.txt": "core v2", "lib/new.txt": "new", "docs/readme.txt": "read me",
            "keep.txt": "kept"})
        self.assertEqual(self.folder.listing("temp"), {})
        self.assertEqual(self.folder.listing("share"), {
            "update/app.bin": "v2", "update/lib/core.txt": "core v2", "update/lib/new.txt": "new",
            "update/docs/readme.txt": "read me"})

    def test_runjob_runs_only_the_named_job(self):
        self.folder.write("share/update/app.bin", "v2")
        self.folder.write("Vormlift.xml", STAGE_AND_INSTALL)
        self.folder.run("/silent", "/runjob", "stage")
        self.assertEqual(self.folder.listing("temp"), {"update/app.bin": "v2"})


if __name__ == "__main__":
    unittest.main()


@unittest.skipIf(ON_WINE, "the open-file limit of Linux")
class StartedProgram(unittest.TestCase):
    def test_gets_the_open_file_limit_the_run_was_given(self):
        # The run raises its own limit to write far ahead; a started program must not inherit it.
        folder = ProgramFolder()
        self.addCleanup(folder.cleanup)
        report = folder.file("limit.txt")
        folder.write("show-limit.sh", "#!/bin/sh\nulimit -Sn > '%s.part' && mv '%s.part' '%s'\n" % ((report,) * 3))
        os.chmod(folder.file("show-limit.sh"), 0o755)
        folder.write("Vormlift.xml", "<vormlift><job><name>open</name><execute>.\\show-limit.sh</execute></job>"
                                     "</vormlift>")
        completed = subprocess.run(["prlimit", "--nofile=512:4096", folder.exe, "/silent"], cwd=folder.path,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertTrue(wait_for(lambda: os.path.exists(report), 30), "the program did not run")
        with open(report) as f:
            self.assertEqual(f.read().strip(), "512")
