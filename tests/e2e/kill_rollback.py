"""A job that rolls back, killed with SIGKILL at random moments: after the next start the
application folder is exactly the old one or exactly the new one, and no backup, temporary
file or journal is left.

The test command runs a few moments (test_rollback.py); the long runs are
    scripts/kill-rollback.sh linux 50
    scripts/kill-rollback.sh win64 20
"""
import argparse
import glob
import hashlib
import io
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

from program import ON_WINE, WINE_PREFIX, ProgramFolder

UPDATE_FILES = 5000
SILENT = "/silent"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def journal_directory(state):
    """Where the program keeps journals and locks: in `state` (XDG_STATE_HOME) on Linux, in
    the Wine prefix's LOCALAPPDATA under Wine; empty while it does not exist."""
    if not ON_WINE:
        return os.path.join(state, "vormlift")
    prefix = WINE_PREFIX
    found = glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Local", "Vormlift"))
    return found[0] if found else ""


def content(seed, index, size):
    return (("%s-%d " % (seed, index)) * (size // 8 + 1)).encode()[:size]


class Scenario:
    """In a program folder: the application `app`, an update tree of UPDATE_FILES files, an
    archive, and a job with rollback that copies the tree into the application, deletes one of
    its folders and unpacks the archive into it."""

    def __init__(self, update_files=UPDATE_FILES):
        self.folder = ProgramFolder()
        self.state = tempfile.mkdtemp(prefix="vormlift-state-")
        root = self.folder.path
        self.template = os.path.join(root, "app-template")
        scale = update_files / UPDATE_FILES
        for i in range(int(1500 * scale)):  # a third of them replaced by the update
            write(os.path.join(self.template, "lib%02d" % (i % 30), "file%04d.bin" % (i * 3)), content("old", i, 64 + i % 900))
        for i in range(max(int(300 * scale), 160)):
            write(os.path.join(self.template, "obsolete", "part%02d" % (i % 7), "old%03d.txt" % i), content("obs", i, 200))
        self.entries = max(int(300 * scale), 20)
        for i in range(self.entries // 3):
            write(os.path.join(self.template, "data", "entry%03d.txt" % (i * 2)), content("olddata", i, 300))
        write(os.path.join(self.template, "app.exe"), content("oldexe", 0, 50000))
        for i in range(update_files):
            write(os.path.join(root, "update", "lib%02d" % (i % 30), "file%04d.bin" % i), content("new", i, 64 + i % 1500))
        archive = io.BytesIO()
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            for i in range(self.entries):
                z.writestr("entry%03d.txt" % i, content("zip", i, 400 + i))
            z.writestr("app.exe", content("newexe", 0, 60000))
        write(os.path.join(root, "update.zip"), archive.getvalue())
        self.write_job(rollback=True)

    def write_job(self, rollback=True, extra=""):
        objects = [(".\\update", ".\\app", "copy"), (".\\app\\obsolete", "", "delete"),
                   (".\\update.zip", ".\\app\\data", "unzip")]
        body = "".join("<object><source>%s</source><target>%s</target><action>%s</action></object>" % o
                       for o in objects)
        self.folder.write("Vormlift.xml", "<vormlift><job><name>update</name>%s%s%s</job></vormlift>" % (
            "<rollback>Yes</rollback>" if rollback else "", body, extra))
        self.folder.write("nothing.xml", "<vormlift><job><name>nothing</name></job></vormlift>")

    def cleanup(self):
        self.folder.cleanup()
        shutil.rmtree(self.state, ignore_errors=True)

    def fresh_app(self):
        app = os.path.join(self.folder.path, "app")
        shutil.rmtree(app, ignore_errors=True)
        shutil.copytree(self.template, app, symlinks=True)

    def env(self):
        return {"XDG_STATE_HOME": self.state}

    def journal_directory(self):
        return journal_directory(self.state)

    def journals(self):
        directory = self.journal_directory()
        return sorted(glob.glob(os.path.join(directory, "*.journal"))) if directory else []

    def app(self):
        """{relative path: (kind, mode, digest)} of everything in the application folder."""
        root = os.path.join(self.folder.path, "app")
        found = {}
        for directory, dirs, files in os.walk(root):
            for name in dirs:
                found[os.path.relpath(os.path.join(directory, name), root) + "/"] = ("dir",)
            for name in files:
                path = os.path.join(directory, name)
                with open(path, "rb") as f:
                    digest = hashlib.sha1(f.read()).hexdigest()
                found[os.path.relpath(path, root)] = ("file", os.lstat(path).st_mode & 0o7777, digest)
        return found

    def leftovers(self):
        """Backup and temporary names in the application folder."""
        return sorted(p for p in self.app() if ".vormlift-" in p)

    def start(self, job="Vormlift.xml", display=None):
        """Starts the program; standard error goes to a file (see errors), as a helper process
        that outlives a killed program could hold a pipe open."""
        environment = dict(os.environ, **self.env())
        environment.pop("DISPLAY", None)
        if display:
            environment["DISPLAY"] = display
        args = ([] if display else [SILENT]) + ["/jobfile", ".\\" + job]
        self.stderr_path = os.path.join(self.state, "stderr.txt")
        with open(self.stderr_path, "wb") as stderr:
            return subprocess.Popen(self.folder.command(args), cwd=self.folder.path, env=environment,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr)

    def errors(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def run(self, job="Vormlift.xml"):
        process = self.start(job)
        process.wait(timeout=600)
        return process.returncode, self.errors()

    def states(self):
        """The application folder before the job and after it, and how long the job runs."""
        self.fresh_app()
        old = self.app()
        began = time.monotonic()
        code, stderr = self.run()
        took = time.monotonic() - began
        if stderr or code != 0:
            raise AssertionError("the uncut job reported: %r (exit code %d)" % (stderr, code))
        return old, self.app(), took

    def killed_at(self, delay):
        """Runs the job, kills it after `delay` seconds, starts again with a job that does
        nothing and returns what that start reported."""
        self.fresh_app()
        process = self.start()
        try:
            process.wait(timeout=delay)
        except subprocess.TimeoutExpired:
            process.send_signal(signal.SIGKILL)
        process.wait(timeout=120)
        return self.run("nothing.xml")


def kill_at_random_moments(scenario, moments, seed, report=print):
    """Kills the job at `moments` random moments; returns (old, new, other) counts and the
    failures, each a text."""
    old, new, took = scenario.states()
    report("uncut job: %.2f s, %d entries before, %d after" % (took, len(old), len(new)))
    rng = random.Random(seed)
    counts = {"old": 0, "new": 0, "other": 0}
    failures = []
    for moment in range(moments):
        delay = rng.uniform(0.0, took * 1.1)
        _, stderr = scenario.killed_at(delay)
        now = scenario.app()
        kind = "old" if now == old else "new" if now == new else "other"
        counts[kind] += 1
        problems = []
        if kind == "other":
            changed = sorted(set(now.items()) ^ set(old.items()))[:5]
            problems.append("neither old nor new, e.g. %r" % changed)
        if scenario.leftovers():
            problems.append("left: %r" % scenario.leftovers()[:5])
        if scenario.journals():
            problems.append("journals left: %r" % scenario.journals())
        report("moment %2d at %.3f s: %s%s" % (moment + 1, delay, kind, "; " + "; ".join(problems) if problems else ""))
        if problems:
            failures.append("at %.3f s: %s (the next start reported %r)" % (delay, "; ".join(problems), stderr))
    return counts, failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("moments", type=int, nargs="?", default=50)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    scenario = Scenario()
    try:
        print("seed %d, %s" % (args.seed, "Wine" if ON_WINE else "Linux"))
        counts, failures = kill_at_random_moments(scenario, args.moments, args.seed)
    finally:
        scenario.cleanup()
    print("%d moments: %d old, %d new, %d neither; %d with leftovers or failures" % (
        args.moments, counts["old"], counts["new"], counts["other"], len(failures)))
    for failure in failures:
        print("FAILED " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
