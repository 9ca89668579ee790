"""The state folder and the journals in it are used only when they are the user's alone, and a
job without rollback never depends on them."""
import glob
import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from program import ON_WINE, WINE_PREFIX, ProgramFolder, Result

NOBODY = 65534
ROLLED_BACK = ("Der Job 'update' wurde nicht vollständig ausgeführt und deshalb zurückgesetzt. Alle Dateien sind "
               "wieder so, wie sie vor dem Job waren.")


def journal_unavailable(folder, code):
    return ("Der Job 'update' kann nicht ausgeführt werden, da sein Protokoll nicht angelegt werden konnte:\n> %s\n\n"
            "Error Code: %s" % (folder, code))


def journal_refused(path):
    return ("Folgendes Protokoll eines abgebrochenen Jobs wird nicht verwendet und bleibt unverändert, da es keine "
            "gewöhnliche Datei des angemeldeten Benutzers ist, andere es ändern dürfen oder es zu groß ist:\n> "
            + path)


def folder_refused(path):
    return ("Die Protokolle abgebrochener Jobs in folgendem Ordner werden nicht verwendet und bleiben unverändert, "
            "da der Ordner kein Ordner des angemeldeten Benutzers ist oder andere ihn ändern dürfen:\n> " + path)


def trace(path):
    """What shows that a file was left alone: its kind, mode, owner, size and bytes."""
    info = os.lstat(path)
    content = b""
    if os.path.isfile(path) and not os.path.islink(path) and info.st_size < 1 << 20:
        with open(path, "rb") as f:
            content = f.read()
    return info.st_ino, info.st_mode, info.st_uid, info.st_size, content


def job(name, rollback, objects):
    body = "".join("<object><source>%s</source><target>%s</target><action>%s</action></object>" % o for o in objects)
    return "<vormlift><job><name>%s</name>%s%s</job></vormlift>" % (
        name, "<rollback>yes</rollback>" if rollback else "", body)


@unittest.skipIf(ON_WINE, "owners and modes of Linux files")
class UnusableStateFolder(unittest.TestCase):
    """The program runs as an unprivileged user (setpriv), so that a folder of root's is out of
    its reach, as a folder that a run under sudo left in the user's home."""

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("only root can run the program as another user")
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)
        os.chmod(self.folder.path, 0o755)
        self.folder.write("new.ini", "new")
        self.state = self.folder.file("state")
        for rollback, name in ((False, "plain.xml"), (True, "update.xml")):
            self.folder.write(name, job("update", rollback, [(".\\new.ini", ".\\app\\config.ini", "copy")]))

    def run_as_nobody(self, job_file):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": "/nonexistent", "XDG_STATE_HOME": self.state}
        command = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", "--"]
        completed = subprocess.run(command + self.folder.command(["/silent", "/jobfile", ".\\" + job_file]),
                                   cwd=self.folder.path, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=60)
        return Result(completed)

    def test_a_plain_job_runs_and_a_rollback_job_changes_nothing_and_names_the_folder(self):
        journals = os.path.join(self.state, "vormlift")

        def left_by_sudo(mode, journal=False):
            def make():
                os.mkdir(journals, mode)
                if journal:
                    with open(os.path.join(journals, "1-2-0.journal"), "w") as f:
                        f.write("a journal of root's\n")
            return make

        cases = [
            ("a state home the user cannot write", lambda: None, []),
            ("a private state folder of root's", left_by_sudo(0o700), []),
            ("a readable state folder of root's with a journal in it", left_by_sudo(0o755, journal=True),
             [folder_refused(journals + "/")]),
        ]
        for name, arrange, recovery in cases:
            with self.subTest(name):
                shutil.rmtree(self.state, ignore_errors=True)
                os.mkdir(self.state, 0o755)
                arrange()
                shutil.rmtree(self.folder.file("app"), ignore_errors=True)
                self.folder.write("app/config.ini", "old")
                for path in (self.folder.file("app"), self.folder.file("app", "config.ini")):
                    os.chown(path, NOBODY, NOBODY)
                before = {path: trace(path) for path in glob.glob(self.state + "/**", recursive=True)}

                result = self.run_as_nobody("update.xml")
                self.assertEqual(result.records(), recovery + [journal_unavailable(journals + "/", "0xD")])
                self.assertEqual(result.code, 1)
                self.assertEqual(self.folder.read("app/config.ini"), "old")

                # At once, without waiting for a lock, and without a word unless journals are left.
                result = self.run_as_nobody("plain.xml")
                self.assertEqual(result.records(), recovery)
                self.assertEqual(result.code, 1 if recovery else 0)
                self.assertEqual(self.folder.read("app/config.ini"), "new")
                self.assertEqual({path: trace(path) for path in glob.glob(self.state + "/**", recursive=True)}, before)


@unittest.skipIf(ON_WINE, "owners, modes, links and FIFOs of Linux files")
class DistrustedJournals(unittest.TestCase):
    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)
        self.state = self.folder.file("state")
        self.journals = os.path.join(self.state, "vormlift")
        self.folder.write("new.txt", "new")
        self.folder.write("app/locked.txt", "locked")
        os.chmod(self.folder.file("app", "locked.txt"), 0o444)  # read-only for root too
        self.folder.write("update.xml", job("update", True, [(".\\new.txt", ".\\app\\new.txt", "copy"),
                                                             (".\\app\\locked.txt", "", "delete")]))
        self.folder.write("nothing.xml", job("nothing", False, []))

    def env(self):
        env = dict(os.environ, XDG_STATE_HOME=self.state)
        env.pop("DISPLAY", None)
        return env

    def dead_run(self):
        """A rollback job killed at the message of its failed delete: its journal stays, and so
        does the file it made."""
        pid, terminal = self.folder.stop_at_prompt(self.env(), self, b"[a]bbrechen", ["/jobfile", ".\\update.xml"])
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(terminal)
        journals = glob.glob(os.path.join(self.journals, "*.journal"))
        self.assertEqual(len(journals), 1)
        self.assertEqual(self.folder.read("app/new.txt"), "new")
        return journals[0]

    def start(self):
        return self.folder.run("/silent", "/jobfile", ".\\nothing.xml", env={"XDG_STATE_HOME": self.state},
                               timeout=60)

    def test_a_journal_that_is_not_the_users_alone_is_left_with_what_it_records(self):
        if os.geteuid() != 0:
            self.skipTest("only root can give a file to another user")
        me = os.geteuid(), os.getegid()
        cases = [
            ("of another user", lambda p: os.chown(p, NOBODY, NOBODY), lambda p: os.chown(p, *me)),
            ("writable by others", lambda p: os.chmod(p, 0o606), lambda p: os.chmod(p, 0o600)),
            ("writable by the group", lambda p: os.chmod(p, 0o660), lambda p: os.chmod(p, 0o600)),
        ]
        for name, distrust, trust in cases:
            with self.subTest(name):
                journal = self.dead_run()
                distrust(journal)
                before = trace(journal)
                result = self.start()
                self.assertEqual(result.records(), [journal_refused(journal)])
                self.assertEqual(result.code, 1)
                self.assertEqual(trace(journal), before)
                self.assertEqual(self.folder.read("app/new.txt"), "new")

                # The same journal, the user's alone again, is recovered.
                trust(journal)
                result = self.start()
                self.assertEqual(result.records(), [ROLLED_BACK])
                self.assertFalse(os.path.exists(self.folder.file("app", "new.txt")))
                self.assertEqual(glob.glob(os.path.join(self.journals, "*.journal")), [])

    def test_a_link_fifo_device_or_overlong_journal_is_never_read(self):
        path = os.path.join(self.journals, "1-2-0.journal")

        def overlong(p):
            with open(p, "wb") as f:
                f.truncate((64 << 20) + 1)  # sparse: costs no disk
            os.chmod(p, 0o600)

        cases = [
            ("a link to /dev/zero", lambda p: os.symlink("/dev/zero", p)),
            ("a FIFO", lambda p: os.mkfifo(p, 0o600)),
            ("a device", lambda p: os.mknod(p, 0o600 | 0o020000, os.makedev(1, 5))),  # /dev/zero's
            ("longer than any journal", overlong),
        ]
        for name, make in cases:
            with self.subTest(name):
                shutil.rmtree(self.state, ignore_errors=True)
                os.makedirs(self.journals, 0o700)
                try:
                    make(path)
                except PermissionError:
                    self.skipTest("cannot make %s here" % name)
                before = trace(path)
                # Promptly: reading any of them would not end, or end in running out of memory.
                result = self.start()
                self.assertEqual(result.records(), [journal_refused(path)])
                self.assertEqual(result.code, 1)
                self.assertEqual(trace(path), before)


@unittest.skipUnless(ON_WINE, "the owners that Wine reports for Windows")
class WineOwners(unittest.TestCase):
    """Wine reports a file of another Linux user as owned by another account. The program
    runs on a private copy of the prefix (drive C's files linked, not copied), so that the
    journal folder it uses is this test's alone."""

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("only root can give a file to another user")
        shared = WINE_PREFIX
        if not os.path.exists(os.path.join(shared, "system.reg")):
            self.skipTest("no Wine prefix yet")
        self.prefix = tempfile.mkdtemp(prefix="vormlift-prefix-")
        self.addCleanup(self.stop_prefix)
        subprocess.run(["cp", "-al", shared + "/.", self.prefix], check=True)
        # The registry files and the server's display record are copied, not linked: Wine writes a
        # file with more than one link in place, and the shared prefix would take this one's state.
        for name in os.listdir(self.prefix):
            path = os.path.join(self.prefix, name)
            if os.path.isfile(path) and not os.path.islink(path):
                shutil.copy2(path, path + ".copy")
                os.replace(path + ".copy", path)
        found = glob.glob(os.path.join(self.prefix, "drive_c", "users", "*", "AppData", "Local"))
        self.assertEqual(len(found), 1)
        self.journals = os.path.join(found[0], "Vormlift")
        shutil.rmtree(self.journals, ignore_errors=True)
        os.mkdir(self.journals)
        user = found[0].split(os.sep)[-3]
        self.native_journals = "C:\\users\\%s\\AppData\\Local\\Vormlift\\" % user
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)
        self.folder.write("new.ini", "new")
        self.folder.write("app/config.ini", "old")
        for rollback, name in ((False, "plain.xml"), (True, "update.xml")):
            self.folder.write(name, job("update", rollback, [(".\\new.ini", ".\\app\\config.ini", "copy")]))

    def stop_prefix(self):
        env = dict(os.environ, WINEPREFIX=self.prefix)
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        subprocess.run(["/usr/lib/wine/wineserver", "-w"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        shutil.rmtree(self.prefix, ignore_errors=True)

    def start(self, job_file):
        return self.folder.run("/silent", "/jobfile", ".\\" + job_file, env={"VORMLIFT_WINEPREFIX": self.prefix})

    def test_a_journal_of_another_user_is_left_alone(self):
        journal = os.path.join(self.journals, "1-2-0.journal")
        with open(journal, "w") as f:
            f.write("a journal of another user\n")
        os.chown(journal, NOBODY, NOBODY)
        before = trace(journal)
        result = self.start("plain.xml")
        self.assertEqual(result.records(), [journal_refused(self.native_journals + "1-2-0.journal")])
        self.assertEqual(result.code, 1)
        self.assertEqual(trace(journal), before)
        self.assertEqual(self.folder.read("app/config.ini"), "new")

    def test_a_journal_folder_of_another_user_takes_no_journal(self):
        os.chown(self.journals, NOBODY, NOBODY)
        result = self.start("update.xml")
        self.assertEqual(result.records(), [journal_unavailable(self.native_journals, "0x5")])
        self.assertEqual(self.folder.read("app/config.ini"), "old")
        result = self.start("plain.xml")
        self.assertEqual(result.records(), [])
        self.assertEqual(self.folder.read("app/config.ini"), "new")
        self.assertEqual(os.listdir(self.journals), [])


if __name__ == "__main__":
    unittest.main()
