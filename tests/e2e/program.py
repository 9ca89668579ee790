"""Runs the built program, natively or under Wine, in a scratch program folder."""
import atexit
import ctypes
import ctypes.util
import glob
import os
import pty
import select
import shutil
import subprocess
import tempfile
import time
import unittest


def own_environment():
    """Gives the tests of this process an environment of their own, so that what the machine or
    its user has set up cannot change a result: no desktop session (display, session bus, runtime
    folder), a home and a state folder that start empty (no journals or locks of earlier runs, no
    user settings), one locale, and a Wine prefix of the build rather than the user's. A test that
    needs a display, a bus or a state folder of its own makes one and passes it on."""
    build = os.environ.get("VORMLIFT_BUILD_DIR")
    os.environ.setdefault("VORMLIFT_WINEPREFIX", os.path.join(build, "wineprefix") if build
                          else os.path.expanduser("~/.cache/vormlift/wineprefix"))
    root = tempfile.mkdtemp(prefix="vormlift-env-")
    atexit.register(shutil.rmtree, root, True)
    for name in ("home", "state", "runtime"):
        os.mkdir(os.path.join(root, name), 0o700)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XDG_CONFIG_HOME",
                 "XDG_CACHE_HOME", "XDG_DATA_HOME", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "WINEPREFIX"):
        os.environ.pop(name, None)
    os.environ.update(HOME=os.path.join(root, "home"), XDG_STATE_HOME=os.path.join(root, "state"),
                      XDG_RUNTIME_DIR=os.path.join(root, "runtime"), LANG="C.UTF-8",
                      # An address that refuses at once: with none at all, GLib would look for the
                      # user's bus or have dbus-launch start one, with the machine's services on it.
                      DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(root, "runtime", "no-bus"))
    # Under Wine the state folder is the prefix's LOCALAPPDATA, whatever the environment says;
    # the Wine tests run one at a time, so each starts it empty.
    if os.environ.get("VORMLIFT_WINE_RUN"):
        for state in glob.glob(os.path.join(os.environ["VORMLIFT_WINEPREFIX"], "drive_c", "users", "*", "AppData",
                                            "Local", "Vormlift")):
            shutil.rmtree(state, ignore_errors=True)


own_environment()
PROGRAM = os.environ.get("VORMLIFT_PROGRAM", "")
WINE_RUN = os.environ.get("VORMLIFT_WINE_RUN", "")
ON_WINE = bool(WINE_RUN)
CAPTION = "Vormlift" if ON_WINE else "vormlift"
SEP = "\\" if ON_WINE else "/"
WINE_PREFIX = os.environ.get("VORMLIFT_WINEPREFIX", "")


class ProgramProcess(subprocess.Popen):
    """A started program whose standard output and error, asked for with PIPE, go to files: under
    Wine the desktop process (explorer.exe) that the program's first window starts inherits
    them and outlives the program, and a reader waiting for the end of a pipe would wait for
    that process. communicate() waits for the program's end and reads the files."""

    def __init__(self, command, stdout=None, stderr=None, **kwargs):
        self.captured = {}
        for name, value in (("stdout", stdout), ("stderr", stderr)):
            if value == subprocess.PIPE:
                self.captured[name] = tempfile.TemporaryFile()
        super().__init__(command, stdout=self.captured.get("stdout", stdout),
                         stderr=self.captured.get("stderr", stderr), **kwargs)

    def communicate(self, input=None, timeout=None):
        assert input is None, "the program's input is not a pipe"
        self.wait(timeout=timeout)
        return self.output("stdout"), self.output("stderr")

    def output(self, name):
        """What the program wrote to `name` so far; read without moving the offset it writes at."""
        captured = self.captured.get(name)
        if captured is None:
            return None
        return os.pread(captured.fileno(), os.fstat(captured.fileno()).st_size, 0)

    def __del__(self):
        for captured in self.captured.values():
            captured.close()
        super().__del__()


def run_program(command, timeout, **kwargs):
    """subprocess.run for the program: ends with the program, not with the end of its output."""
    with ProgramProcess(command, **kwargs) as process:
        try:
            stdout, stderr = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise
        return subprocess.CompletedProcess(command, process.returncode, stdout, stderr)


class Result:
    def __init__(self, completed):
        self.code = completed.returncode
        self.stdout = completed.stdout.decode("utf-8", "replace")
        self.stderr = completed.stderr.decode("utf-8", "replace")

    def records(self):
        """The diagnostic records on standard error, one text per record."""
        prefix = CAPTION + ": "
        records = []
        for line in self.stderr.split("\n")[:-1]:
            if line.startswith(prefix):
                records.append(line[len(prefix):])
            elif records:
                records[-1] += "\n" + line
            else:
                records.append(line)
        return records


class ProgramFolder:
    """A temporary folder holding a copy of the program, like an application's install folder."""

    def __init__(self):
        if not PROGRAM:
            raise unittest.SkipTest("VORMLIFT_PROGRAM is not set")
        self.path = tempfile.mkdtemp(prefix="vormlift-e2e-")
        self.exe = os.path.join(self.path, os.path.basename(PROGRAM))
        shutil.copy2(PROGRAM, self.exe)

    def cleanup(self):
        shutil.rmtree(self.path, ignore_errors=True)

    def file(self, *parts):
        return os.path.join(self.path, *parts)

    def write(self, relative, content, mode="w"):
        path = self.file(*relative.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, mode) as out:
            out.write(content)
        return path

    def read(self, relative):
        with open(self.file(*relative.split("/")), encoding="utf-8") as f:
            return f.read()

    def native(self, relative):
        """The path of a file in this folder as the program sees it."""
        if ON_WINE:
            return "Z:" + self.file(*relative.split("/")).replace("/", "\\")
        return self.file(*relative.split("/"))

    def command(self, args):
        if ON_WINE:
            return [WINE_RUN, self.exe] + list(args)
        return [self.exe] + list(args)

    def run(self, *args, env=None, timeout=120, stdin=subprocess.DEVNULL):
        environment = dict(os.environ)
        environment.pop("DISPLAY", None)
        environment.update(env or {})
        completed = run_program(self.command(args), cwd=self.path, env=environment, stdin=stdin,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        return Result(completed)

    def stop_at_prompt(self, env, testcase, expect, args=()):
        """Starts the Linux program with `args` on a terminal of its own (standard error into
        stderr.txt) and returns its pid and the terminal once it prompts there (`expect`); what
        the terminal showed until then is kept in terminal_output."""
        pid, terminal = pty.fork()
        if pid == 0:
            log = os.open(self.file("stderr.txt"), os.O_WRONLY | os.O_CREAT)
            os.dup2(log, 2)
            os.chdir(self.path)
            os.execve(self.exe, [self.exe] + list(args), env)
        prompt = b""
        while expect not in prompt:
            ready, _, _ = select.select([terminal], [], [], 30)
            testcase.assertTrue(ready, "no prompt: %r" % prompt)
            prompt += os.read(terminal, 1024)
        self.terminal_output = prompt
        return pid, terminal

    def answer_on_terminal(self, env, answer, testcase, expect=b"[J]a"):
        """Runs the Linux program on a terminal of its own (standard error into stderr.txt),
        waits for its prompt (`expect`: the yes/no question), types `answer` and returns the exit
        code; what the terminal showed until then is kept in terminal_output."""
        pid, terminal = self.stop_at_prompt(env, testcase, expect)
        os.write(terminal, answer + b"\n")
        _, status = os.waitpid(pid, 0)
        os.close(terminal)
        return os.waitstatus_to_exitcode(status)

    def listing(self, relative=""):
        """Every file below a folder with its content: {path with '/': text}."""
        root = self.file(*relative.split("/")) if relative else self.path
        found = {}
        for directory, dirs, files in os.walk(root):
            for name in files + [d for d in dirs if not os.listdir(os.path.join(directory, d))]:
                path = os.path.join(directory, name)
                key = os.path.relpath(path, root).replace(os.sep, "/")
                if os.path.isdir(path):
                    found[key + "/"] = None
                elif path != self.exe:
                    with open(path, "rb") as f:
                        found[key] = f.read().decode("utf-8", "replace")
        return found


def folder_with_versioned_dll(testcase):
    """A fresh program folder for `testcase` holding the fixture DLL as app.dll (file version
    2.5.0.45, private build 45) and marker.txt; the test is skipped without the fixtures."""
    fixtures = os.environ.get("VORMLIFT_PE_FIXTURES")
    if not fixtures:
        raise unittest.SkipTest("VORMLIFT_PE_FIXTURES is not set")
    folder = ProgramFolder()
    testcase.addCleanup(folder.cleanup)
    shutil.copy(os.path.join(fixtures, "full64.dll"), folder.file("app.dll"))
    folder.write("marker.txt", "x")
    return folder


def wait_for(predicate, timeout=30.0, step=0.1):
    end = time.time() + timeout
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


class Xvfb:
    """A private X server for tests that need a screen; DISPLAY is in .env."""

    def __init__(self):
        if not shutil.which("Xvfb"):
            raise unittest.SkipTest("Xvfb is not installed")
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                         "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.env = {"DISPLAY": self.display}

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)

    def xdotool(self, *args):
        completed = subprocess.run(["xdotool"] + list(args), env=dict(os.environ, **self.env),
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30)
        return completed.stdout.decode().split()

    def screenshot(self, name):
        """Saves the whole screen as a test artifact and returns its path."""
        folder = os.environ.get("VORMLIFT_ARTIFACTS", tempfile.gettempdir())
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        subprocess.run(["import", "-window", "root", path], env=dict(os.environ, **self.env), timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path


class AnswersDialogs:
    """For test cases that run the program (self.process) and answer its dialogs on self.xvfb."""

    def answer(self, window, key):
        self.xvfb.xdotool("windowfocus", "--sync", window)
        self.xvfb.xdotool("key", "--clearmodifiers", key)

    def finish(self):
        stdout, stderr = self.process.communicate(timeout=60)
        return self.process.returncode, stdout.decode(), stderr.decode()


class ClientMessage(ctypes.Structure):
    """XClientMessageEvent, padded to the size of an XEvent."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


class Connection:
    """A client connection to an X display through libX11."""

    def __init__(self, display):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(ClientMessage)]
        x11.XAutoRepeatOff.argtypes = [ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.display = x11.XOpenDisplay(display.encode())
        assert self.display, "no display"

    def close(self):
        self.x11.XCloseDisplay(self.display)

    def request_close(self, window):
        """Sends WM_DELETE_WINDOW to `window`, as a window manager's close button does."""
        event = ClientMessage(type=33, window=window, format=32)  # ClientMessage
        event.message_type = self.x11.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.data[0] = self.x11.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        self.x11.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.x11.XFlush(self.display)

    def auto_repeat_off(self):
        self.x11.XAutoRepeatOff(self.display)
        self.x11.XFlush(self.display)


class DialogsOnXvfb(AnswersDialogs):
    """Test cases that answer the Linux program's GTK dialogs on a private Xvfb of the class."""

    @classmethod
    def setUpClass(cls):
        cls.xvfb = Xvfb()
        # The X server resets when its last client goes, and a program that connects meanwhile
        # finds no display: this connection stays for all the tests.
        cls.connection = Connection(cls.xvfb.display)
        # A key held long on a busy machine repeats; a repeat must not answer the next dialog,
        # which comes up in the middle of the screen, where the pointer (and so the focus) is.
        cls.connection.auto_repeat_off()
        cls.xvfb.xdotool("mousemove", "0", "0")

    @classmethod
    def tearDownClass(cls):
        cls.connection.close()
        cls.xvfb.stop()


class FolderOnXvfb:
    """Test cases with a private Xvfb for the class and a fresh program folder for each test."""

    @classmethod
    def setUpClass(cls):
        cls.xvfb = Xvfb()

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.stop()

    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)


class TestWindow:
    """A window of the test helper program with a known class and title."""

    def __init__(self, xvfb, window_class, title, record, *more):
        """`more`: the helper's further arguments (how it ends), paths in the program's form."""
        helper = os.environ.get("VORMLIFT_TEST_WINDOW", "")
        if not helper:
            raise unittest.SkipTest("VORMLIFT_TEST_WINDOW is not set")
        self.record = record
        command = [helper, window_class, title, record]
        if ON_WINE:
            command = [WINE_RUN] + command
            command[-1] = "Z:" + record.replace("/", "\\")
        command += list(more)
        self.process = subprocess.Popen(command, env=dict(os.environ, **xvfb.env), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for(lambda: "ready" in self.lines(), timeout=60):
            raise AssertionError("the test window did not come up")

    def lines(self):
        try:
            with open(self.record) as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    def closed(self, timeout=20):
        return wait_for(lambda: "closed" in self.lines(), timeout=timeout)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=30)
