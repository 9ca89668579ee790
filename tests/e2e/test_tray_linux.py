"""Balloons on Linux: freedesktop notifications on a private session bus.

The bus is a dbus-daemon with a configuration of the test's own (a notification daemon installed
on the machine must not be started on it), the notification service is Debian's
notification-daemon on Xvfb, and dbus-monitor records every call the program makes to it and
the service's replies.
"""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest

from program import CAPTION, ON_WINE, ProgramFolder, Xvfb, wait_for

SERVICE = "/usr/lib/notification-daemon/notification-daemon"
NOTIFICATIONS = "org.freedesktop.Notifications"
MARK_INTERFACE = "org.vormlift.Test"


BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>
  <auth>EXTERNAL</auth>
  %s
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class SessionBus:
    """A private session bus that lasts until stop(). Its configuration is the test's own: no
    service on the machine can be started on it, only those in `service_dir` (if given)."""

    def __init__(self, service_dir=None):
        for tool in ("dbus-daemon", "dbus-monitor", "dbus-send"):
            if not shutil.which(tool):
                raise unittest.SkipTest(tool + " is not installed")
        self.folder = tempfile.mkdtemp(prefix="vormlift-bus-")
        config = os.path.join(self.folder, "bus.conf")
        with open(config, "w") as out:
            out.write(BUS_CONFIG % (self.folder, "<servicedir>%s</servicedir>" % service_dir if service_dir else ""))
        self.process = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        address = self.process.stdout.readline().decode().strip()
        if not address:
            self.process.wait(timeout=30)
            raise AssertionError("dbus-daemon did not start: %s" % self.process.returncode)
        self.env = {"DBUS_SESSION_BUS_ADDRESS": address}
        self.helpers = []

    def start(self, command, env=None, stdout=subprocess.DEVNULL):
        process = subprocess.Popen(command, env=dict(os.environ, **self.env, **(env or {})), stdin=subprocess.DEVNULL,
                                   stdout=stdout, stderr=subprocess.DEVNULL)
        self.helpers.append(process)
        return process

    def has_owner(self, name):
        reply = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name],
                               env=dict(os.environ, **self.env), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               timeout=30)
        return b"boolean true" in reply.stdout

    def stop(self):
        for process in self.helpers:
            process.terminate()
            process.wait(timeout=30)
        self.process.terminate()
        self.process.wait(timeout=30)
        self.process.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class Monitor:
    """The calls to the notification service and every reply on the bus, as dbus-monitor prints them."""

    def __init__(self, bus, path):
        self.bus = bus
        self.path = path
        self.marks = 0
        with open(path, "w") as out:
            bus.start(["dbus-monitor", "--session", "type='method_call',interface='%s'" % NOTIFICATIONS,
                       "type='method_return'", "type='signal',interface='%s'" % MARK_INTERFACE], stdout=out)
        if not wait_for(lambda: "NameAcquired" in self.text(), timeout=30):
            raise AssertionError("dbus-monitor did not start")

    def catch_up(self):
        """Waits until the monitor has written down every message the bus passed on before now:
        it prints them in order, and a mark sent now comes after them."""
        self.marks += 1
        mark = 'string "mark %d"' % self.marks
        subprocess.run(["dbus-send", "--session", "--type=signal", "/", MARK_INTERFACE + ".Mark",
                        "string:mark %d" % self.marks], env=dict(os.environ, **self.bus.env), timeout=30, check=True)
        if not wait_for(lambda: mark in self.text(), timeout=30):
            raise AssertionError("dbus-monitor did not catch up")

    def text(self):
        with open(self.path, errors="replace") as f:
            return f.read()

    def messages(self):
        """[(header fields, [top-level argument texts])] in order."""
        found = []
        for line in self.text().split("\n"):
            if line.startswith(("method call", "method return", "signal", "error")):
                header = dict(re.findall(r"(\w+)=([^ ;]+)", line))
                header["kind"] = line.split(" time=")[0]
                found.append((header, []))
            elif found and re.match(r"^   \S", line):
                found[-1][1].append(line.strip())
        return found

    def calls(self, member):
        return [(h, args) for h, args in self.messages() if h["kind"] == "method call" and h.get("member") == member]

    def reply_to(self, call_header):
        for header, args in self.messages():
            # Serial numbers count per connection: the reply goes back to the caller.
            if header["kind"] == "method return" and header.get("reply_serial") == call_header["serial"] \
                    and header.get("destination") == call_header["sender"]:
                return args
        return None


def notify_args(args):
    """Notify's arguments: app name, replaces id, icon, summary, body, expire timeout."""
    def value(text):
        kind, _, rest = text.partition(" ")
        return rest[1:-1] if kind == "string" else int(rest)
    scalars = [a for a in args if re.match(r"^(string|uint32|int32) ", a)]
    return tuple(value(a) for a in scalars[:5] + scalars[-1:])


def balloon_job(name, title, text, timeout, postdelay=0):
    return ("<job><name>%s</name><balloon><title>%s</title><description>%s</description><timeout>%s</timeout>"
            "</balloon><postdelay>%d</postdelay>"
            "<object><source>.\\in.txt</source><target>.\\out-%s.txt</target></object></job>"
            % (name, title, text, timeout, postdelay, name))


@unittest.skipIf(ON_WINE, "the Linux notifications")
class FreedesktopNotifications(unittest.TestCase):
    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)
        self.folder.write("in.txt", "x")

    def start_bus(self, with_service, activatable=None):
        """Xvfb, a private bus and the monitor; with_service: the notification service runs on the
        bus; activatable: no service runs, but the bus starts one at the first call to it, a script
        that notes its process in starts.txt and then runs this shell command (DISPLAY is Xvfb's)."""
        self.xvfb = Xvfb()
        self.addCleanup(self.xvfb.stop)
        service_dir = self.write_activatable_service(activatable) if activatable else None
        self.bus = SessionBus(service_dir)
        self.addCleanup(self.bus.stop)
        if with_service:
            if not os.path.exists(SERVICE):
                raise unittest.SkipTest("notification-daemon is not installed")
            self.bus.start([SERVICE], env=self.xvfb.env)
            self.assertTrue(wait_for(lambda: self.bus.has_owner(NOTIFICATIONS), timeout=30), "no notification service")
        self.monitor = Monitor(self.bus, self.folder.file("monitor.txt"))

    def write_activatable_service(self, command):
        service_dir = self.folder.file("services")
        os.makedirs(service_dir)
        self.starts = self.folder.file("starts.txt")
        script = os.path.join(service_dir, "notifications.sh")
        with open(script, "w") as out:
            out.write("#!/bin/sh\necho $$ >> '%s'\nexport DISPLAY=%s\n%s\n" % (self.starts, self.xvfb.display, command))
        os.chmod(script, 0o755)
        with open(os.path.join(service_dir, NOTIFICATIONS + ".service"), "w") as out:
            out.write("[D-BUS Service]\nName=%s\nExec=%s\n" % (NOTIFICATIONS, script))
        self.addCleanup(self.end_started_services)
        return service_dir

    def started_services(self):
        try:
            with open(self.starts) as f:
                return [int(line) for line in f.read().split()]
        except FileNotFoundError:
            return []

    def end_started_services(self):
        """Ends the notification daemons the bus started (each script became one), if still running."""
        for pid in self.started_services():
            try:
                if os.readlink("/proc/%d/exe" % pid) == SERVICE:
                    os.kill(pid, signal.SIGTERM)
                    wait_for(lambda: not os.path.exists("/proc/%d" % pid), timeout=30)
            except OSError:
                pass  # ended already

    def run_jobs(self, jobs, env):
        self.folder.write("Vormlift.xml", "<vormlift>%s</vormlift>" % "".join(jobs))
        result = self.folder.run("/silent", env=env)
        self.monitor.catch_up()
        return result

    def assert_jobs_ran(self, result, names):
        self.assertEqual((result.code, result.stdout, result.stderr), (0, "", ""))
        for name in names:
            self.assertTrue(os.path.exists(self.folder.file("out-%s.txt" % name)), name)

    def test_each_balloon_replaces_the_one_notification_which_closes_at_the_end(self):
        self.start_bus(with_service=True)
        self.folder.write("Vormlift.xml", "<vormlift>%s%s</vormlift>" % (
            balloon_job("first", "Update 2.0", "Dateien &lt;neu&gt; &amp; alt", 5000),
            balloon_job("second", "Fertig", "Alles erledigt", 7000, postdelay=3000)))
        env = dict(self.bus.env, **self.xvfb.env)
        process = subprocess.Popen(self.folder.command(["/silent"]), cwd=self.folder.path,
                                   env=dict(os.environ, **env), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertTrue(wait_for(lambda: len(self.monitor.calls("Notify")) == 2, timeout=60))
        # The screenshot (an artifact, not a check) waits for the popup the service maps a moment
        # after the call; on a very slow machine the run may have closed it by then.
        wait_for(lambda: self.xvfb.xdotool("search", "--onlyvisible", "--classname", "^notification-daemon$")
                 or process.poll() is not None, timeout=30)
        self.xvfb.screenshot("linux-notification.png")
        stdout, stderr = process.communicate(timeout=60)
        self.monitor.catch_up()
        self.assertEqual((process.returncode, stdout, stderr), (0, b"", b""))
        self.assertTrue(os.path.exists(self.folder.file("out-first.txt")))

        first, second = self.monitor.calls("Notify")
        first_id = self.monitor.reply_to(first[0])
        self.assertIsNotNone(first_id, "the service did not answer")
        self.assertRegex(first_id[0], r"^uint32 [1-9]")
        number = int(first_id[0].split()[1])
        # The service takes markup in the body, so the text is escaped to stay text.
        self.assertEqual(notify_args(first[1]), (CAPTION, 0, "dialog-information", "Update 2.0",
                                                 "Dateien &lt;neu&gt; &amp; alt", 5000))
        self.assertEqual(notify_args(second[1]), (CAPTION, number, "dialog-information", "Fertig", "Alles erledigt",
                                                  7000))
        self.assertEqual(self.monitor.reply_to(second[0]), first_id)
        closes = self.monitor.calls("CloseNotification")
        self.assertEqual([args for _, args in closes], [["uint32 %d" % number]])

    def test_cancel_on_a_message_still_closes_the_notification(self):
        self.start_bus(with_service=True)
        self.folder.write("Vormlift.xml", "<vormlift>%s%s</vormlift>" % (
            balloon_job("first", "Update", "Dateien", 5000).replace("</job>", "<execute>.\\missing.exe</execute></job>"),
            balloon_job("second", "Fertig", "Alles erledigt", 5000)))
        process = subprocess.Popen(self.folder.command([]), cwd=self.folder.path,
                                   env=dict(os.environ, **self.bus.env, **self.xvfb.env), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        dialog = wait_for(lambda: self.xvfb.xdotool("search", "--onlyvisible", "--name", "^%s$" % CAPTION), timeout=60)
        self.assertTrue(dialog, "no message appeared")
        self.xvfb.xdotool("windowfocus", "--sync", dialog[-1])
        self.xvfb.xdotool("key", "--clearmodifiers", "Escape")
        _, stderr = process.communicate(timeout=60)
        self.monitor.catch_up()
        self.assertEqual(process.returncode, 2)
        self.assertEqual(stderr.decode().count(CAPTION + ": "), 1)  # the run ended at the first message
        notify = self.monitor.calls("Notify")
        self.assertEqual([notify_args(args)[3] for _, args in notify], ["Update"])
        number = int(self.monitor.reply_to(notify[0][0])[0].split()[1])
        self.assertEqual([args for _, args in self.monitor.calls("CloseNotification")], [["uint32 %d" % number]])

    def test_display_time_0_takes_the_service_default_and_an_empty_text_closes_the_balloon(self):
        self.start_bus(with_service=True)
        result = self.run_jobs([balloon_job("first", "Start", "Es geht los", 0), balloon_job("second", "Leer", "", 10)],
                               dict(self.bus.env, **self.xvfb.env))
        self.assert_jobs_ran(result, ["first", "second"])
        notify = self.monitor.calls("Notify")
        self.assertEqual([notify_args(args)[5] for _, args in notify], [-1])  # 0 would mean "never" to the service
        number = int(self.monitor.reply_to(notify[0][0])[0].split()[1])
        # Closed by the empty text, and not again at the end.
        self.assertEqual([args for _, args in self.monitor.calls("CloseNotification")], [["uint32 %d" % number]])

    def test_a_bus_without_notification_service_shows_nothing_and_the_jobs_run(self):
        self.start_bus(with_service=False)
        result = self.run_jobs([balloon_job("first", "A", "a", 1000), balloon_job("second", "B", "b", 1000)],
                               self.bus.env)
        self.assert_jobs_ran(result, ["first", "second"])
        self.assertEqual(self.monitor.calls("Notify"), [])
        # Each balloon asked again whether a service had come.
        self.assertEqual(len(self.monitor.calls("GetServerInformation")), 2)

    def test_a_service_the_bus_starts_at_the_first_call_shows_the_balloons(self):
        if not os.path.exists(SERVICE):
            self.skipTest("notification-daemon is not installed")
        self.start_bus(with_service=False, activatable="exec " + SERVICE)
        self.assertFalse(self.bus.has_owner(NOTIFICATIONS))
        result = self.run_jobs([balloon_job("first", "A", "a", 1000), balloon_job("second", "B", "b", 1000)],
                               self.bus.env)
        self.assert_jobs_ran(result, ["first", "second"])
        # Started by the first balloon's question, once; both balloons went to it and it answered.
        self.assertEqual(len(self.started_services()), 1)
        notify = self.monitor.calls("Notify")
        self.assertEqual([notify_args(args)[3] for _, args in notify], ["A", "B"])
        first_id = self.monitor.reply_to(notify[0][0])
        self.assertIsNotNone(first_id, "the started service did not answer")
        self.assertEqual(self.monitor.reply_to(notify[1][0]), first_id)
        number = int(first_id[0].split()[1])
        self.assertEqual([args for _, args in self.monitor.calls("CloseNotification")], [["uint32 %d" % number]])

    def test_a_service_that_fails_to_start_shows_nothing_and_the_jobs_run(self):
        self.start_bus(with_service=False, activatable="exit 1")
        result = self.run_jobs([balloon_job("first", "A", "a", 1000), balloon_job("second", "B", "b", 1000)],
                               self.bus.env)
        self.assert_jobs_ran(result, ["first", "second"])
        self.assertEqual(self.monitor.calls("Notify"), [])
        # Each balloon asked again, and so had the bus try to start the service again.
        self.assertEqual(len(self.started_services()), 2)

    def test_without_any_bus_the_jobs_run(self):
        runtime = tempfile.mkdtemp(prefix="vormlift-runtime-")
        self.addCleanup(shutil.rmtree, runtime, True)
        env = {"XDG_RUNTIME_DIR": runtime}  # holds no bus socket
        environment = dict(os.environ)
        environment.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.folder.write("Vormlift.xml", "<vormlift>%s%s</vormlift>" % (balloon_job("first", "A", "a", 1000),
                                                                         balloon_job("second", "B", "b", 0)))
        completed = subprocess.run(self.folder.command(["/silent"]), cwd=self.folder.path,
                                   env={k: v for k, v in dict(environment, **env).items() if k != "DISPLAY"},
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((completed.returncode, completed.stdout, completed.stderr), (0, b"", b""))
        for name in ("first", "second"):
            self.assertTrue(os.path.exists(self.folder.file("out-%s.txt" % name)), name)


if __name__ == "__main__":
    unittest.main()
