"""The Linux program on a machine without GTK, libnotify and libX11.

The program runs in a root of its own (chroot) that holds it and only the libraries ldd lists
for it: the desktop libraries are loaded at run time and so are not there. Balloons, closing
applications and messages then find no library, and the jobs run as usual.
"""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from program import CAPTION, ON_WINE, PROGRAM

DESKTOP_LIBRARIES = ("libgtk-3.so", "libnotify.so", "libX11.so", "libglib-2.0.so")

JOBS = """<vormlift>
  <job><name>first</name>
    <balloon><title>Update</title><description>Dateien werden kopiert</description><timeout>3000</timeout></balloon>
    <closeapp><class>SomeApp</class><failjob>no</failjob></closeapp>
    <object><source>.\\data\\in.txt</source><target>.\\data\\out.txt</target></object>
  </job>
  <job><name>second</name>
    <balloon><title>Fertig</title><description>Alles erledigt</description></balloon>
    <object><source>.\\data\\out.txt</source><target>.\\data\\moved.txt</target><action>move</action></object>
    <execute>.\\missing.exe</execute>
  </job>
</vormlift>"""


def linked_libraries(program):
    """The files of every library the dynamic linker loads for `program`, the linker included."""
    listing = subprocess.run(["ldd", program], stdout=subprocess.PIPE, check=True, timeout=60).stdout.decode()
    paths = []
    for line in listing.split("\n"):
        match = re.search(r"(?:=>\s*)?(/\S+)\s+\(0x", line)
        if match:
            paths.append(match.group(1))
    return paths


@unittest.skipIf(ON_WINE, "the Linux program's libraries")
@unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0, "chroot needs root")
class WithoutDesktopLibraries(unittest.TestCase):
    def setUp(self):
        if not PROGRAM:
            raise unittest.SkipTest("VORMLIFT_PROGRAM is not set")
        self.chroot = shutil.which("chroot", path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")
        if not self.chroot:
            raise unittest.SkipTest("chroot is not installed")
        self.root = tempfile.mkdtemp(prefix="vormlift-root-")
        self.addCleanup(shutil.rmtree, self.root, True)
        libraries = linked_libraries(PROGRAM)
        self.assertTrue(any("libc.so" in path for path in libraries), libraries)
        self.sanitized = any("libasan" in path for path in libraries)
        for path in libraries:
            self.assertFalse(any(name in path for name in DESKTOP_LIBRARIES), path + " is linked, not loaded")
            target = self.root + path
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(os.path.realpath(path), target)
        self.app = os.path.join(self.root, "app")
        os.makedirs(os.path.join(self.app, "data"))
        shutil.copy2(PROGRAM, os.path.join(self.app, CAPTION))
        with open(os.path.join(self.app, "data", "in.txt"), "w") as f:
            f.write("neu")
        with open(os.path.join(self.app, "Vormlift.xml"), "w") as f:
            f.write(JOBS)

    def run_in_root(self, *args):
        # A desktop session as far as the environment goes; only its libraries are missing.
        env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "DISPLAY": ":0", "WAYLAND_DISPLAY": "wayland-0",
               "DBUS_SESSION_BUS_ADDRESS": "unix:path=/run/user/0/bus", "XDG_RUNTIME_DIR": "/run/user/0"}
        command = [self.chroot, self.root, "/app/" + CAPTION] + list(args)
        if self.sanitized:
            # The sanitizers' run time reads /proc: the root gets one, in a mount namespace of
            # its own that ends with the run.
            unshare = shutil.which("unshare", path=env["PATH"])
            os.makedirs(os.path.join(self.root, "proc"), exist_ok=True)
            probe = subprocess.run([unshare or "unshare", "-m", "true"], stderr=subprocess.DEVNULL)
            if not unshare or probe.returncode != 0:
                self.skipTest("a sanitizer build needs /proc in the root, and no mount namespace can be made")
            command = [unshare, "-m", "sh", "-c", 'mount -t proc proc "$0/proc" && exec "$@"', self.root] + command
        completed = subprocess.run(command, env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        return completed.returncode, completed.stdout.decode(), completed.stderr.decode()

    def test_silent_jobs_run_without_the_desktop_libraries(self):
        code, stdout, stderr = self.run_in_root("/silent")
        missing = CAPTION + ": Nach der Ausführung des Jobs 'second' konnte folgende Datei nicht ausgeführt werden:\n" \
                            "> /app/missing.exe\n"
        self.assertEqual((code, stdout, stderr), (1, "", missing))
        self.assertEqual(sorted(os.listdir(os.path.join(self.app, "data"))), ["in.txt", "moved.txt"])

    def test_a_message_without_gtk_and_without_a_terminal_counts_as_ok(self):
        code, _, stderr = self.run_in_root()
        self.assertEqual(code, 1)
        self.assertIn("'second' konnte folgende Datei nicht ausgeführt werden", stderr)
        self.assertTrue(os.path.exists(os.path.join(self.app, "data", "moved.txt")))


if __name__ == "__main__":
    unittest.main()
