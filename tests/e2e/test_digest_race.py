"""A source swapped while the program checks and installs it: a watcher renames another file
over each source the moment the program opens or closes it; the swapped bytes are never
installed with success."""
import ctypes
import ctypes.util
import hashlib
import io
import os
import select
import struct
import threading
import unittest
import zipfile

from program import ProgramFolder

IN_OPEN = 0x20
IN_CLOSE_NOWRITE = 0x10
RUNS = 50  # objects per action, each with its own source and watcher trigger


class SwapWatcher:
    """Renames `swaps[name]` over `directory/name` at the first open (even-numbered names) or
    close (odd ones) of that name, through inotify: Wine opens the Unix files too."""

    def __init__(self, directory, swaps):
        self.libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if self.libc.inotify_add_watch(self.fd, directory.encode(), IN_OPEN | IN_CLOSE_NOWRITE) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch")
        self.directory = directory
        self.swaps = dict(swaps)
        self.swapped = set()
        self.stop_read, self.stop_write = os.pipe()
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()

    def watch(self):
        while True:
            ready, _, _ = select.select([self.fd, self.stop_read], [], [])
            if self.stop_read in ready:
                return
            data = os.read(self.fd, 65536)
            at = 0
            while at < len(data):
                _, mask, _, length = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + length].rstrip(b"\0").decode()
                at += 16 + length
                if name not in self.swaps or name in self.swapped:
                    continue
                wanted = IN_OPEN if int(name.split(".")[0][-2:]) % 2 == 0 else IN_CLOSE_NOWRITE
                if mask & wanted:
                    os.replace(self.swaps[name], os.path.join(self.directory, name))
                    self.swapped.add(name)

    def stop(self):
        os.write(self.stop_write, b"x")
        self.thread.join(10)
        os.close(self.fd)
        os.close(self.stop_read)
        os.close(self.stop_write)


def archive(text):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("app.dll", text)
        z.writestr("lib/data.bin", text * 100)
    return out.getvalue()


class SwappedSources(unittest.TestCase):
    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)

    def race(self, action, make_good, make_evil, installed):
        """One run of RUNS objects of `action`; returns what each target holds afterwards."""
        objects, swaps = [], {}
        for i in range(RUNS):
            name = "src%02d.bin" % i
            good = make_good(i)
            self.folder.write("in/" + name, good, "wb")
            swaps[name] = self.folder.write("evil/" + name, make_evil(i), "wb")
            objects.append("<object><source>.\\in\\%s</source><target>.\\out\\%02d%s</target><action>%s</action>"
                           "<sha256>%s</sha256></object>" % (name, i, "" if action == "unzip" else ".bin", action,
                                                             hashlib.sha256(good).hexdigest()))
        self.folder.write("Vormlift.xml", "<vormlift><job><name>race</name>%s</job></vormlift>" % "".join(objects))
        watcher = SwapWatcher(self.folder.file("in"), swaps)
        try:
            result = self.folder.run("/silent")
        finally:
            watcher.stop()
        self.assertTrue(watcher.swapped, "the watcher never swapped a source")
        # Every object either installed the bytes checked or was refused, leaving nothing.
        refused = [r for r in result.records() if "SHA-256" in r or "sha256" in r.lower()]
        outcomes = {"good": 0, "refused": 0}
        for i in range(RUNS):
            got = installed(i)
            self.assertNotEqual(got, "evil", "object %d installed the swapped bytes" % i)
            outcomes[got] += 1
        self.assertEqual(outcomes["refused"], len(refused), result.records())
        self.assertEqual(result.code, 0 if not refused else 1, result.records())
        return outcomes

    def test_a_copy_installs_only_the_bytes_it_checked(self):
        def installed(i):
            path = self.folder.file("out", "%02d.bin" % i)
            if not os.path.exists(path):
                return "refused"
            with open(path, "rb") as f:
                data = f.read()
            return "good" if data == b"good %d" % i else "evil"
        self.race("copy", lambda i: b"good %d" % i, lambda i: b"evil %d" % i, installed)

    def test_an_unzip_unpacks_only_the_archive_it_checked(self):
        def installed(i):
            path = self.folder.file("out", "%02d" % i, "app.dll")
            if not os.path.exists(self.folder.file("out", "%02d" % i)):
                return "refused"
            with open(path, "rb") as f:
                data = f.read()
            return "good" if data == b"good %d" % i else "evil"
        self.race("unzip", lambda i: archive("good %d" % i), lambda i: archive("evil %d" % i), installed)


if __name__ == "__main__":
    unittest.main()
