"""A power cut, emulated: the program runs on a loop-mounted ext4 or XFS image, the file system
is shut down without flushing its log (FS_IOC_GOINGDOWN, NOLOGFLUSH) at a moment during the job
or after it ended, then the program is killed, the image mounted again and the program started
once more. A job without rollback leaves every file under its final name complete (its old or
its new content) and loses no replaced file; after it ended with success everything it wrote
stays. A job with rollback leaves exactly the old or exactly the new folder.

Linux only; needs root and loop devices."""
import fcntl
import hashlib
import io
import os
import shutil
import subprocess
import tempfile
import time
import unittest
import zipfile

from program import ON_WINE, PROGRAM

FS_IOC_GOINGDOWN = 0x8004587D  # _IOR('X', 125, __u32)
FS_GOING_DOWN_NOLOGFLUSH = 2

OLD_FILES = 900        # in the application, a third of them replaced by the copy
UPDATE_FILES = 1500    # copied; new folders among them
ARCHIVE_ENTRIES = 300  # unpacked into app/data, a third replacing files
LIBRARIES = 30
# Cuts after the job ended with success: this many milliseconds after it ended.
AFTER_SUCCESS_MS = (0, 100, 250, 500, 1000)


def content(seed, index, size):
    return (("%s-%d " % (seed, index)) * (size // 8 + 1)).encode()[:size]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def run(*command):
    return subprocess.run(list(command), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)


def snapshot(root):
    """{relative path: sha1 of the content, or "dir"} of everything below `root`."""
    found = {}
    for directory, dirs, files in os.walk(root):
        for name in dirs:
            found[os.path.relpath(os.path.join(directory, name), root) + "/"] = "dir"
        for name in files:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = hashlib.sha1(f.read()).hexdigest()
    return found


def why_unusable():
    """Why this machine cannot run the test; empty when it can."""
    if ON_WINE:
        return "a Linux file system test"
    if os.environ.get("VORMLIFT_SANITIZED"):
        return "the sanitizer build is too slow for the cut moments"
    if not PROGRAM:
        return "VORMLIFT_PROGRAM is not set"
    if os.geteuid() != 0:
        return "mounting images needs root"
    if not os.path.exists("/dev/loop-control"):
        return "no loop devices (/dev/loop-control)"
    return ""


class PowerCut:
    """One image of one file system type, mounted at `mount`, with the program folder `prog` on
    it (program, update tree, archive, application template) and the state folder."""

    def __init__(self, kind, cleanup):
        self.kind = kind
        mkfs = shutil.which("mkfs." + kind)
        if not mkfs:
            raise unittest.SkipTest("mkfs.%s is not installed (e2fsprogs, xfsprogs)" % kind)
        with open("/proc/filesystems") as f:
            if kind not in f.read().split():
                raise unittest.SkipTest("the kernel has no %s" % kind)
        self.work = tempfile.mkdtemp(prefix="vormlift-power-cut-")
        cleanup(shutil.rmtree, self.work, True)
        self.image = os.path.join(self.work, kind + ".img")
        with open(self.image, "wb") as f:
            f.truncate(300 << 20)  # sparse; XFS wants at least 300 MB
        made = run(mkfs, "-q", "-f", self.image) if kind == "xfs" else run(mkfs, "-q", "-F", self.image)
        if made.returncode != 0:
            raise unittest.SkipTest("mkfs.%s failed: %s" % (kind, made.stdout.decode(errors="replace")))
        attached = run("losetup", "--find", "--show", self.image)
        if attached.returncode != 0:
            raise unittest.SkipTest("no loop device: %s" % attached.stdout.decode(errors="replace").strip())
        self.device = attached.stdout.decode().strip()
        cleanup(run, "losetup", "-d", self.device)
        self.mount = os.path.join(self.work, "mnt")
        os.mkdir(self.mount)
        # Without the rename heuristics of ext4: only the program's own syncs count.
        self.options = "noauto_da_alloc" if kind == "ext4" else "defaults"
        self.Mount()
        cleanup(self.Unmount)
        self.prog = os.path.join(self.mount, "prog")
        self.state = os.path.join(self.mount, "state")
        self.app = os.path.join(self.prog, "app")
        self.template = os.path.join(self.prog, "app-template")
        self.Populate()

    def Mount(self):
        mounted = run("mount", "-t", self.kind, "-o", self.options, self.device, self.mount)
        if mounted.returncode != 0:
            raise AssertionError("mount failed: %s" % mounted.stdout.decode(errors="replace"))

    def Unmount(self):
        # The killed program may take a moment to let go of the volume.
        end = time.monotonic() + 30
        while run("umount", self.mount).returncode != 0:
            if time.monotonic() > end or not os.path.ismount(self.mount):
                return
            time.sleep(0.05)

    def Populate(self):
        os.makedirs(self.prog)
        shutil.copy2(PROGRAM, os.path.join(self.prog, "vormlift"))
        for i in range(OLD_FILES):
            write(os.path.join(self.template, "lib%02d" % (i % LIBRARIES), "file%04d.bin" % (i * 3)),
                  content("old", i, 64 + i % 900))
        for i in range(ARCHIVE_ENTRIES // 3):
            write(os.path.join(self.template, "data", "entry%03d.txt" % (i * 3)), content("olddata", i, 300))
        update = os.path.join(self.prog, "update")
        for i in range(UPDATE_FILES):
            write(os.path.join(update, "lib%02d" % (i % LIBRARIES), "file%04d.bin" % i), content("new", i, 64 + i % 1500))
        for i in range(200):  # new folders
            write(os.path.join(update, "plugins", "p%02d" % (i % 20), "plugin%03d.so" % i), content("plug", i, 2000))
        archive = io.BytesIO()
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            for i in range(ARCHIVE_ENTRIES):
                z.writestr("entry%03d.txt" % i, content("zip", i, 400 + i))
            for i in range(20):
                z.writestr("sub%02d/more.txt" % i, content("more", i, 700))
        write(os.path.join(self.prog, "update.zip"), archive.getvalue())
        write(os.path.join(self.prog, "nothing.xml"), b"<vormlift><job><name>nothing</name></job></vormlift>")
        self.Sync()

    def WriteJob(self, rollback):
        objects = [(".\\update", ".\\app", "copy"), (".\\update.zip", ".\\app\\data", "unzip")]
        body = "".join("<object><source>%s</source><target>%s</target><action>%s</action></object>" % o
                       for o in objects)
        write(os.path.join(self.prog, "Vormlift.xml"), ("<vormlift><job><name>update</name>%s%s</job></vormlift>" % (
            "<rollback>yes</rollback>" if rollback else "", body)).encode())

    def Sync(self):
        run("sync", "-f", self.mount)

    def FreshApp(self):
        """The old application folder, and nothing left of the program's state, on the disk."""
        shutil.rmtree(self.app, ignore_errors=True)
        shutil.rmtree(self.state, ignore_errors=True)
        os.makedirs(self.state)
        run("cp", "-a", self.template, self.app)
        self.Sync()

    def Start(self, job):
        environment = dict(os.environ, XDG_STATE_HOME=self.state)
        environment.pop("DISPLAY", None)
        self.stderr = os.path.join(self.work, "stderr.txt")
        with open(self.stderr, "wb") as stderr:
            return subprocess.Popen([os.path.join(self.prog, "vormlift"), "/silent", "/jobfile", ".\\" + job],
                                    cwd=self.prog, env=environment, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=stderr)

    def Errors(self):
        with open(self.stderr, encoding="utf-8", errors="replace") as f:
            return f.read()

    def States(self):
        """The application folder before and after the uncut job."""
        self.FreshApp()
        old = snapshot(self.app)
        process = self.Start("Vormlift.xml")
        code = process.wait(timeout=120)
        if code != 0 or self.Errors():
            raise AssertionError("the uncut job reported: %r (exit code %d)" % (self.Errors(), code))
        return old, snapshot(self.app)

    def Cut(self):
        descriptor = os.open(self.mount, os.O_RDONLY | os.O_DIRECTORY)
        try:
            fcntl.ioctl(descriptor, FS_IOC_GOINGDOWN, FS_GOING_DOWN_NOLOGFLUSH.to_bytes(4, "little"))
        finally:
            os.close(descriptor)

    def CutAt(self, moment):
        """Runs the job and cuts the power at `moment`: ("count", folder, n) once `folder` holds n
        final names, or ("after", ms) that long after the job ended with success. Then kills the
        program, mounts the image again and starts the program once more. Returns what the cut
        met ("during" or "after") and what the last start reported."""
        self.FreshApp()
        process = self.Start("Vormlift.xml")
        met = "during"
        if moment[0] == "count":
            folder = os.path.join(self.app, moment[1])
            end = time.monotonic() + 60
            while process.poll() is None and time.monotonic() < end:
                try:
                    names = [n for n in os.listdir(folder) if ".vormlift-" not in n]
                except FileNotFoundError:
                    names = []
                if len(names) >= moment[2]:
                    break
                time.sleep(0.001)
            if process.poll() is not None:
                met = "after"
        else:
            code = process.wait(timeout=120)
            if code != 0:
                raise AssertionError("the job ended with %d: %r" % (code, self.Errors()))
            time.sleep(moment[1] / 1000)
            met = "after"
        self.Cut()
        process.kill()
        process.wait(timeout=60)
        self.Unmount()
        self.Mount()
        recovery = self.Start("nothing.xml")
        recovery.wait(timeout=120)
        return met, self.Errors()


def moments():
    """Cuts while the copy writes (the k-th new file of a library folder), while the new folders
    are made, while the archive is unpacked, and after the job ended."""
    during = [("count", "lib%02d" % library, OLD_FILES // LIBRARIES + 10) for library in (1, 9, 17, 25)]
    during += [("count", "plugins", 8), ("count", "data", ARCHIVE_ENTRIES // 3 + 40)]
    return during + [("after", ms) for ms in AFTER_SUCCESS_MS]


def plain_job_problems(old, new, now, after_success):
    """What a cut may not do to a job without rollback."""
    problems = []
    if after_success and now != new:
        changed = sorted(set(now.items()) ^ set(new.items()))[:4]
        problems.append("after success not the new folder, e.g. %r" % changed)
    for path, digest in now.items():
        if ".vormlift-" in path:
            continue  # not under a final name
        if digest not in (old.get(path), new.get(path)):
            problems.append("%s is neither old nor new (%s)" % (path, "empty" if digest == EMPTY else "partial"))
    lost = [path for path in old if path in new and path not in now]
    if lost:
        problems.append("replaced files lost: %r" % lost[:4])
    return problems


EMPTY = hashlib.sha1(b"").hexdigest()


class PowerCutTest:
    """The cases for one file system type (`kind`)."""
    kind = ""

    @classmethod
    def setUpClass(cls):
        reason = why_unusable()
        if reason:
            raise unittest.SkipTest(reason)
        cls.image = PowerCut(cls.kind, cls.addClassCleanup)  # made once: mkfs takes a while

    def CutEverywhere(self, rollback):
        image = self.image
        image.WriteJob(rollback)
        old, new = image.States()
        report, failures = [], []
        for moment in moments():
            met, stderr = image.CutAt(moment)
            now = snapshot(image.app)
            if rollback:
                kind = "old" if now == old else "new" if now == new else "other"
                problems = []
                if kind == "other":
                    problems.append("neither old nor new, e.g. %r" % sorted(set(now.items()) ^ set(old.items()))[:4])
                if met == "after" and kind != "new":
                    problems.append("after success not the new folder")
            else:
                kind = "new" if now == new else "old" if now == old else "between"
                problems = plain_job_problems(old, new, now, met == "after")
            report.append("%s %s: %s" % (moment, met, kind))
            if problems:
                failures.append("%s %s cut at %r (%s): %s; the next start reported %r" % (
                    self.kind, "rollback" if rollback else "plain", moment, met, "; ".join(problems[:6]), stderr))
        print("\n%s %s job: %s" % (self.kind, "rollback" if rollback else "plain", "; ".join(report)))
        self.assertEqual(failures, [])

    def test_a_plain_job_leaves_no_file_empty_or_partial_and_keeps_what_it_wrote_after_success(self):
        self.CutEverywhere(rollback=False)

    def test_a_rollback_job_leaves_exactly_the_old_or_the_new_folder(self):
        self.CutEverywhere(rollback=True)


class Ext4(PowerCutTest, unittest.TestCase):
    kind = "ext4"


class Xfs(PowerCutTest, unittest.TestCase):
    kind = "xfs"


if __name__ == "__main__":
    unittest.main()
