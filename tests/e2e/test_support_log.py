"""The support log of a run that meets every kind of decision: a condition that does not hold,
a window that is not there, a program that cannot start, an archive with a bad entry and a
Cancel. Each record is read by its fields: time, level, text."""
import os
import io
import re
import struct
import subprocess
import unittest
import zipfile

from program import (CAPTION, ON_WINE, DialogsOnXvfb, ProgramFolder, ProgramProcess, folder_with_versioned_dll,
                     wait_for)

RECORD = re.compile(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z) (INFO|WARN|ERROR) (.*)$")

JOB_FILE = """<vormlift>
  <condition><name>old</name><file>.\\app.dll</file><block>PrivateBuild</block>
    <method>numeric</method><operator>higher</operator><reference>45</reference></condition>
  <job><name>skipped</name><conditioned>old</conditioned>
    <object><source>.\\marker.txt</source><target>.\\skipped.txt</target></object></job>
  <job><name>close</name>
    <closeapp><class>VormliftNoSuchWindow</class><window></window><failjob>no</failjob></closeapp>
    <object><source>.\\marker.txt</source><target>.\\closed.txt</target></object></job>
  <job><name>start</name><execute>.\\bad.exe</execute><arguments>--neu "a b"</arguments></job>
  <job><name>broken</name>
    <object><source>.\\bad.zip</source><target>.\\unpacked</target><action>unzip</action></object></job>
  <job><name>after</name>
    <object><source>.\\marker.txt</source><target>.\\after.txt</target></object></job>
</vormlift>"""


def archive_with_a_bad_crc():
    """One good entry, then one whose recorded CRC-32 (local header and central record) is wrong."""
    sink = io.BytesIO()
    with zipfile.ZipFile(sink, "w", zipfile.ZIP_DEFLATED) as zf:
        zf.writestr("good.txt", "good\n" * 100)
        zf.writestr("bad.txt", "bad\n" * 100)
    data = bytearray(sink.getvalue())
    local = data.rfind(b"PK\x03\x04")
    central = data.rfind(b"PK\x01\x02")
    for at in (local + 14, central + 16):
        crc = struct.unpack_from("<I", data, at)[0]
        struct.pack_into("<I", data, at, crc ^ 0x5A5A5A5A)
    return bytes(data)


class SupportLog(DialogsOnXvfb, unittest.TestCase):
    def setUp(self):
        self.folder = folder_with_versioned_dll(self)  # private build 45
        self.folder.write("bad.zip", archive_with_a_bad_crc(), mode="wb")
        # A file that exists but is no program either system can start.
        self.folder.write("bad.exe", "kein Programm\n")
        os.chmod(self.folder.file("bad.exe"), 0o755)
        self.folder.write("Vormlift.xml", JOB_FILE)

    def dialog(self):
        search = lambda: self.xvfb.xdotool("search", "--onlyvisible", "--name", "^%s$" % CAPTION)
        wait_for(lambda: search() or self.process.poll() is not None, timeout=60)
        windows = search()
        self.assertTrue(windows, "no dialog appeared")
        return windows[-1]

    def gone(self, window):
        return wait_for(lambda: window not in self.xvfb.xdotool("search", "--onlyvisible", "--name", "^%s$" % CAPTION),
                        timeout=30)

    def test_every_decision_has_its_record(self):
        env = dict(os.environ, **self.xvfb.env)
        self.process = ProgramProcess(self.folder.command(["/log", ".\\support.log"]), cwd=self.folder.path, env=env,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: self.process.poll() is None and self.process.kill())
        first = self.dialog()  # the program that did not start: OK goes on
        self.answer(first, "Return")
        self.assertTrue(self.gone(first))
        self.answer(self.dialog(), "Escape")  # the archive: Cancel ends the run
        code, _, stderr = self.finish()
        with open(self.folder.file("support.log"), encoding="utf-8") as f:
            log = f.read()
        self.assertEqual(code, 2, stderr + log)
        self.assertFalse(os.path.exists(self.folder.file("skipped.txt")))
        self.assertTrue(os.path.exists(self.folder.file("closed.txt")))
        self.assertFalse(os.path.exists(self.folder.file("after.txt")))

        with open(self.folder.file("support.log"), "rb") as f:
            raw = f.read()
        line_end = b"\r\n" if ON_WINE else b"\n"
        self.assertTrue(raw.endswith(line_end))
        lines = raw[:-len(line_end)].split(line_end)
        records = []
        for line in lines:
            self.assertNotIn(b"\r" if not ON_WINE else b"\n", line)
            match = RECORD.match(line.decode("utf-8"))
            self.assertIsNotNone(match, line)
            records.append((match.group(2), match.group(3)))
        texts = [text for _, text in records]
        self.assertEqual(len(records), len(texts))

        def find(level, pattern):
            found = [i for i, (lvl, text) in enumerate(records) if lvl == level and re.search(pattern, text)]
            self.assertEqual(len(found), 1, "%s %s in\n%s" % (level, pattern, "\n".join(texts)))
            return found[0]

        n = self.folder.native
        order = [
            find("INFO", "^Start: Vormlift "),
            find("INFO", r"^Bedingung 'old': Datei: %s; Block: privatebuild; Wert: 45; Referenz: 45; Methode: numeric; "
                         r"Operator: higher; Ergebnis: nicht erfüllt$" % re.escape(n("app.dll"))),
            find("INFO", r"^Job 'skipped' übersprungen: Bedingung 'old' nicht erfüllt$"),
            find("INFO", r"^Job 'close' beginnt$"),
            find("WARN", r"^Fenster nicht gefunden: Job 'close'; Klasse: VormliftNoSuchWindow; Fenster: ; "
                         r"failjob no: der Job geht weiter$"),
            find("INFO", r"^Objekt: Job 'close'; copy; Quelle: %s; Ziel: %s; Dateien: 1; Bytes: 1; Dauer: \d+ ms$"
                 % (re.escape(n("marker.txt")), re.escape(n("closed.txt")))),
            find("INFO", r"^Job 'close' beendet$"),
            find("ERROR", r"^Ausführen: Job 'start'; Datei: %s; Argumente: --neu \"a b\"; nicht gestartet, Fehler \d+$"
                 % re.escape(n("bad.exe"))),
            find("WARN", r"^%s: Nach der Ausführung des Jobs 'start' konnte folgende Datei nicht ausgeführt werden: \| > "
                         r"%s \| Error Code: " % (CAPTION, re.escape(n("bad.exe")))),
            find("INFO", r"^Job 'start' beendet$"),
            find("ERROR", r"^Nicht entpackt: Job 'broken'; Archiv: %s; Eintrag 'bad.txt': CRC-32 stimmt nicht$"
                 % re.escape(n("bad.zip"))),
            find("WARN", r"^%s: Bei der Ausführung des Jobs 'broken' konnte die Quelldatei nicht entpackt werden: \| > Quelle: %s \| > Ziel: %s$"
                 % (CAPTION, re.escape(n("bad.zip")), re.escape(n("unpacked")))),
            find("INFO", r"^Antwort: Abbrechen$"),
            find("WARN", r"^Abgebrochen während Objekt 1: Job 'broken'; unzip; Quelle: %s; Ziel: %s$"
                 % (re.escape(n("bad.zip")), re.escape(n("unpacked")))),
            find("WARN", r"^Job 'broken' abgebrochen$"),
            find("INFO", r"^Ende: Exit-Code 2$"),
        ]
        self.assertEqual(order, sorted(order), "\n".join(texts))
        self.assertEqual(order[0], 0)
        self.assertEqual(order[-1], len(records) - 1)
        self.assertEqual([t for t in texts if t == "Antwort: OK"], ["Antwort: OK"])  # the first dialog's answer
        self.assertNotIn("after", " ".join(texts))


class ExecuteWithArguments(unittest.TestCase):
    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)

    def test_the_started_program_gets_its_arguments(self):
        recorded = self.folder.file("args.txt")
        if ON_WINE:
            # The command interpreter of the Wine prefix writes what it was given.
            program = "C:\\windows\\system32\\cmd.exe"
            arguments = '/c echo neu "a b" > %s' % self.folder.native("args.txt")
            expected = 'neu "a b" \r\n'
        else:
            self.folder.write("app.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%%s]' \"$a\"; done > '%s'\n" % recorded)
            os.chmod(self.folder.file("app.sh"), 0o755)
            program = ".\\app.sh"
            arguments = "--neu \"a b\" 'c  d' e\\ f $HOME"
            expected = "[--neu][a b][c  d][e f][$HOME]"
        self.folder.write("Vormlift.xml", "<vormlift><job><name>start</name><execute>%s</execute>"
                                          "<arguments>%s</arguments></job></vormlift>"
                          % (program, arguments.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")))
        result = self.folder.run("/silent")
        self.assertEqual((result.code, result.records()), (0, []))

        def content():
            try:
                with open(recorded, newline="") as f:
                    return f.read()
            except FileNotFoundError:
                return None

        # The program runs on its own after the run: its record is waited for.
        self.assertTrue(wait_for(lambda: content() == expected, timeout=60), content())

if __name__ == "__main__":
    unittest.main()
