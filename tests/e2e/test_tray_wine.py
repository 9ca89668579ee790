"""The Windows program's notification icon under Wine in Xvfb.

Each run gets a Wine desktop of its own (explorer /desktop=NAME): its explorer owns the
notification area the program talks to, shows it on this test's screen and writes Wine's traces
of what it was given (systray and tooltip channels) to a file this test reads. The window trace
of the program's own process shows whether the hidden owner window was made.
"""
import ctypes
import ctypes.util
import os
import re
import subprocess
import unittest
import uuid

from program import ON_WINE, WINE_PREFIX, WINE_RUN, ProgramFolder, Xvfb, wait_for

WINE = "/usr/lib/wine/wine64"
HOLD_FILE = os.environ.get("VORMLIFT_HOLD_FILE", "")
OWNER_CLASS = "VormliftNotificationOwner"

ICON_ADDED = re.compile(r"trace:systray:add_icon id=0x8c,")
TOOL_TEXT = re.compile(r'trace:tooltips:TOOLTIPS_AddToolT add text L"(.*)"$')
BALLOON_TITLE = re.compile(r'trace:tooltips:TOOLTIPS_SetTitleT hwnd = \S+, title = L"(.*)", icon = 0+1$')
SHOWN = re.compile(r'trace:tooltips:TOOLTIPS_Show Show tooltip \d+, L"(.*)", size')
OWNER_CREATED = re.compile(r'trace:win:WIN_CreateWindowEx L"" L"%s" ex=00000000 style=80000000 0,0 0x0 '
                           r'parent=0+ ' % OWNER_CLASS)
SHELL_CALL = re.compile(r"trace:systray:Shell_NotifyIconW dwMessage = (\d)")


class Trace:
    """What explorer was given, in order, read from the trace lines."""

    def __init__(self, text):
        self.lines = text.split("\n")
        self.icons_added = 0
        self.tooltips = []   # the tool text that follows an icon's addition
        self.balloons = []   # (title, text) of each balloon, in order
        self.shown = []      # the texts of the balloons that came on the screen
        after_icon = False
        last_text = None
        for line in self.lines:
            if ICON_ADDED.search(line):
                self.icons_added += 1
                after_icon = True
            elif TOOL_TEXT.search(line):
                last_text = TOOL_TEXT.search(line).group(1)
                if after_icon:
                    self.tooltips.append(last_text)
                    after_icon = False
            elif BALLOON_TITLE.search(line):
                self.balloons.append((BALLOON_TITLE.search(line).group(1), last_text))
            elif SHOWN.search(line):
                self.shown.append(SHOWN.search(line).group(1))
        self.owner_windows = sum(1 for line in self.lines if OWNER_CREATED.search(line))
        self.shell_calls = [int(m.group(1)) for m in map(SHELL_CALL.search, self.lines) if m]


def read_trace(path):
    with open(path, errors="replace") as f:
        return Trace(f.read())


def balloon_job(name, title, text, timeout):
    """A job that shows a balloon and then copies new\\NAME.dll onto NAME.dll, which the test holds
    until the balloon is on the screen: the job retries the copy until then (Wine shows a
    balloon a while after it was asked for, and the next one would replace it)."""
    return ("<job><name>%s</name><retry>120000</retry><balloon><title>%s</title><description>%s</description>"
            "<timeout>%s</timeout></balloon><object><source>.\\new\\%s.dll</source><target>.\\%s.dll</target>"
            "</object></job>" % (name, title, text, timeout, name, name))


def hold_display(test, display):
    """Keeps one client on `display` for the test: the X server resets when its last client
    goes, and a program that connects meanwhile finds no display."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    test.assertTrue(connection, "no display")
    test.addCleanup(x11.XCloseDisplay, connection)


@unittest.skipUnless(ON_WINE, "the Windows notification area")
class WineNotificationArea(unittest.TestCase):
    def setUp(self):
        self.xvfb = Xvfb()
        self.addCleanup(self.xvfb.stop)
        hold_display(self, self.xvfb.display)
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)
        # Makes sure the prefix and its server are up before a desktop is opened in it.
        subprocess.run([WINE_RUN, "cmd", "/c", "exit"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)

    def hold(self, name):
        """Holds NAME.dll (see balloon_job) until the file release-NAME exists."""
        self.folder.write("new/%s.dll" % name, "new")
        self.folder.write("%s.dll" % name, "old")
        record = "holder-%s.txt" % name
        holder = subprocess.Popen([WINE_RUN, HOLD_FILE, self.folder.native(name + ".dll"),
                                   self.folder.native("release-" + name), self.folder.native(record)],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(holder.wait, 30)
        self.addCleanup(self.release, name)
        self.assertTrue(wait_for(lambda: "ready" in self.read_if_there(record), timeout=60), "the holder did not start")

    def release(self, name):
        with open(self.folder.file("release-" + name), "w"):
            pass

    def read_if_there(self, relative):
        return self.folder.read(relative) if os.path.exists(self.folder.file(relative)) else ""

    def run_in_own_desktop(self, jobs, held=(), screenshot=None):
        """Runs the program with `jobs` in a fresh Wine desktop; returns the trace. `held`: the
        names of the balloon jobs, in order; each job's file is let go once its balloon is on the
        screen, and the screenshot is taken while the last one is."""
        if held and not HOLD_FILE:
            self.skipTest("VORMLIFT_HOLD_FILE is not set")
        for name in held:
            self.hold(name)
        self.folder.write("Vormlift.xml", "<vormlift>%s</vormlift>" % "".join(jobs))
        trace_path = self.folder.file("trace.txt")
        env = dict(os.environ, **self.xvfb.env)
        env.update(WINEPREFIX=WINE_PREFIX,
                   WINEDEBUG="+systray,+tooltips,+win", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        desktop = "/desktop=vormlift-%s,800x600" % uuid.uuid4().hex[:12]
        with open(trace_path, "w") as trace:
            process = subprocess.Popen([WINE, "explorer", desktop, self.folder.native(os.path.basename(self.folder.exe))],
                                       cwd=self.folder.path, env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=trace)
            try:
                for count, name in enumerate(held, 1):
                    shown = lambda: len(read_trace(trace_path).shown) >= count
                    wait_for(lambda: shown() or process.poll() is not None, timeout=120)
                    self.assertTrue(shown(), "balloon %d did not come on the screen" % count)
                    if screenshot and count == len(held):
                        self.xvfb.screenshot(screenshot)
                    self.release(name)
                process.wait(timeout=180)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
        for name in held:
            self.assertEqual(self.folder.read(name + ".dll"), "new", "the job did not wait for its file")
        return read_trace(trace_path)

    def test_two_balloons_share_one_icon_whose_tooltip_is_the_first_title(self):
        trace = self.run_in_own_desktop(
            [balloon_job("first", "Update 2.0", "Dateien werden kopiert", 5000),
             balloon_job("second", "Fertig", "Alles erledigt", 0)],
            held=("first", "second"), screenshot="wine-tray-second-balloon.png")
        self.assertEqual(trace.owner_windows, 1)
        self.assertEqual(trace.icons_added, 1)
        self.assertEqual(trace.tooltips, ["Update 2.0"])
        self.assertEqual(trace.balloons, [("Update 2.0", "Dateien werden kopiert"), ("Fertig", "Alles erledigt")])
        self.assertEqual(trace.shown, ["Dateien werden kopiert", "Alles erledigt"])
        self.assertEqual(trace.shell_calls, [0, 1, 1, 2])  # add, modify, modify, delete at the end

    def test_a_run_without_balloons_makes_no_window_and_no_icon(self):
        trace = self.run_in_own_desktop(["<job><name>quiet</name><postdelay>500</postdelay></job>"])
        self.assertTrue(any("trace:win:" in line for line in trace.lines), "the window trace is missing")
        self.assertEqual(trace.owner_windows, 0)
        self.assertEqual(trace.icons_added, 0)
        # Only the removal at the end, made whether or not there is an icon; it finds none.
        self.assertEqual(trace.shell_calls, [2])

    def test_a_200_character_title_is_cut_to_the_fields(self):
        title = "".join(chr(ord("A") + i % 26) for i in range(200))
        text = "".join(chr(ord("a") + i % 26) for i in range(300))
        trace = self.run_in_own_desktop([balloon_job("long", title, text, 3000)], held=("long",),
                                        screenshot="wine-tray-long-title.png")
        self.assertEqual(trace.tooltips, [title[:127]])
        self.assertEqual(trace.balloons, [(title[:63], text[:255])])
        self.assertEqual(trace.shown, [text[:255]])


if __name__ == "__main__":
    unittest.main()
