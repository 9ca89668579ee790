"""Job files and condition files made to hurt: FIFOs and devices, damaged version resources,
document type declarations, job-file names that look like URLs. The run always ends, the jobs
after a bad condition still run, and the same input gives the same result on both builds."""
import os
import shutil
import socket
import stat
import struct
import unittest

from program import ON_WINE, ProgramFolder

NOT_WELL_FORMED = "Die JobFile konnte nicht geöffnet werden da sie XML-Fehler enthält."
# The codes of a file that is no regular file and of a damaged version resource.
NOT_A_FILE = 0x57 if ON_WINE else 0x16
DAMAGED = 0xD if ON_WINE else 0x4A
# A run must end within this many seconds; one that waits for a FIFO would not.
RUN_LIMIT = 60


def unreadable(condition, path, code):
    return ("Bei der Verifizierung der Bedingung '%s' konnte folgendes Objekt nicht ausgelesen werden:\n> %s"
            "\n\nError Code: 0x%X" % (condition, path, code))


def copy_job(name, target, conditioned=""):
    return ("<job><name>%s</name><conditioned>%s</conditioned>"
            "<object><source>.\\marker.txt</source><target>.\\%s</target></object></job>" % (name, conditioned, target))


def condition(name, path, reference="", block="fileversion"):
    return ("<condition><name>%s</name><file>%s</file><block>%s</block><reference>%s</reference></condition>"
            % (name, path, block, reference))


def version_data_entry(image):
    """The file offset of the data entry of the first version resource of a PE image."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H", image, pe + 6)[0], struct.unpack_from("<H", image, pe + 20)[0]
    table = pe + 24 + optional_size
    for i in range(sections):
        header = table + 40 * i
        if image[header:header + 5] == b".rsrc":
            raw_pointer = struct.unpack_from("<I", image, header + 20)[0]
            break
    else:
        raise AssertionError("no resource section")
    directory = 0
    for wanted in (16, 1, None):  # type, name, first language
        named, numbered = struct.unpack_from("<HH", image, raw_pointer + directory + 12)
        entries = raw_pointer + directory + 16 + 8 * named
        for i in range(numbered):
            name, offset = struct.unpack_from("<II", image, entries + 8 * i)
            if wanted is None or name == wanted:
                break
        else:
            raise AssertionError("no entry %s" % wanted)
        directory = offset & 0x7FFFFFFF
    return raw_pointer + directory


class HostileInput(unittest.TestCase):
    def setUp(self):
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)
        self.folder.write("marker.txt", "x")
        self.fixtures = os.environ.get("VORMLIFT_PE_FIXTURES", "")

    def run_jobs(self, xml, *args, env=None):
        self.folder.write("Vormlift.xml", xml)
        return self.folder.run("/silent", *args, env=env, timeout=RUN_LIMIT)

    def remove_special(self, *names):
        """Checks that each of the special files is still there and what it was, and removes
        it, so that the folder can be listed (listing reads every file)."""
        for name in names:
            mode = os.lstat(self.folder.file(name)).st_mode
            self.assertTrue(stat.S_ISFIFO(mode) or stat.S_ISSOCK(mode), name)
            os.remove(self.folder.file(name))

    def fixture(self, name, target):
        if not self.fixtures:
            self.skipTest("VORMLIFT_PE_FIXTURES is not set")
        shutil.copy(os.path.join(self.fixtures, name), self.folder.file(target))

    def test_a_fifo_as_job_file_is_not_loadable_and_the_run_ends(self):
        os.mkfifo(self.folder.file("jobs.xml"))
        os.mkfifo(self.folder.file("Vormlift.xml"))
        for args in (("/jobfile", ".\\jobs.xml"), ()):
            result = self.folder.run("/silent", *args, timeout=RUN_LIMIT)
            self.assertEqual((result.code, result.records()), (1, [NOT_WELL_FORMED]), args)
        self.remove_special("jobs.xml", "Vormlift.xml")
        self.assertEqual(self.folder.listing(), {"marker.txt": "x"})

    def test_a_fifo_socket_or_device_as_condition_file_is_unreadable_and_later_jobs_run(self):
        os.mkfifo(self.folder.file("app.fifo"))
        specials = [("fifo", ".\\app.fifo", self.folder.native("app.fifo"))]
        if ON_WINE:
            specials.append(("device", "NUL", "NUL"))
        else:
            listener = socket.socket(socket.AF_UNIX)
            self.addCleanup(listener.close)
            listener.bind(self.folder.file("app.socket"))
            specials += [("socket", ".\\app.socket", self.folder.native("app.socket")),
                         ("device", "/dev/null", "/dev/null")]
        xml = "<vormlift>%s%s%s</vormlift>" % (
            "".join(condition(name, path) for name, path, _ in specials),
            "".join(copy_job("needs " + name, "ran-%s.txt" % name, name) for name, _, _ in specials),
            copy_job("later", "ran-later.txt"))
        result = self.run_jobs(xml)
        self.assertEqual(result.records(), [unreadable(name, shown, NOT_A_FILE) for name, _, shown in specials])
        self.remove_special(*(path[2:] for _, path, _ in specials if path.startswith(".\\")))
        self.assertEqual(self.folder.listing(), {"marker.txt": "x", "ran-later.txt": "x", "Vormlift.xml": xml})

    def test_a_damaged_version_resource_is_unreadable_and_later_jobs_run(self):
        # The data entry's RVA sent outside the image: the Windows version service died in it.
        self.fixture("full64.dll", "app.dll")
        with open(self.folder.file("app.dll"), "r+b") as dll:
            image = bytearray(dll.read())
            image[version_data_entry(image) + 2] ^= 0xFF
            dll.seek(0)
            dll.write(image)
        xml = "<vormlift>%s%s%s</vormlift>" % (condition("damaged", ".\\app.dll", "2.5.0.45"),
                                               copy_job("needs it", "ran-damaged.txt", "damaged"),
                                               copy_job("later", "ran-later.txt"))
        result = self.run_jobs(xml)
        self.assertEqual(result.records(), [unreadable("damaged", self.folder.native("app.dll"), DAMAGED)])
        self.assertEqual(sorted(self.folder.listing()), ["Vormlift.xml", "app.dll", "marker.txt", "ran-later.txt"])

    def test_of_several_version_resources_both_builds_read_the_same(self):
        # Resource 1 in U.S. English and German; in French and language neutral; a named
        # resource beside resource 1; only a resource 2.
        for name in ("langs64.dll", "neutral64.dll", "named64.dll", "name2_64.dll"):
            self.fixture(name, name)
        missing_code = 0x714 if ON_WINE else 0x3D  # no resource 1
        for locale, langs in (("de_DE.UTF-8", "Deutsch"), ("en_US.UTF-8", "English"), ("fr_FR.UTF-8", "English"),
                              ("de_CH.UTF-8", "English")):
            xml = "<vormlift>%s%s%s%s%s</vormlift>" % (
                "".join(condition(name, ".\\%s.dll" % name, text, "FileDescription")
                        for name, text in (("langs64", langs), ("neutral64", "Neutral"), ("named64", "Numbered"),
                                           ("name2_64", "Second"))),
                copy_job("langs", "ran-langs.txt", "langs64"), copy_job("neutral", "ran-neutral.txt", "neutral64"),
                copy_job("named", "ran-named.txt", "named64"), copy_job("second", "ran-second.txt", "name2_64"))
            result = self.run_jobs(xml, env={"LC_ALL": locale, "LANG": locale})
            # The shell script that starts Wine warns about locales this machine lacks.
            records = [r for r in result.records() if not r.startswith("bash: warning: setlocale")]
            self.assertEqual(records, [unreadable("name2_64", self.folder.native("name2_64.dll"),
                                                           missing_code)], locale)
            ran = sorted(name for name in self.folder.listing() if name.startswith("ran-"))
            self.assertEqual(ran, ["ran-langs.txt", "ran-named.txt", "ran-neutral.txt"], locale)
            for name in ran:
                os.remove(self.folder.file(name))

    def test_job_files_with_a_document_type_are_refused(self):
        job = copy_job("copy", "ran.txt")
        refused = (
            '<!DOCTYPE vormlift [<!ENTITY base "">]><vormlift>%s</vormlift>' % job.replace(".\\marker", "&base;.\\marker"),
            '<!DOCTYPE vormlift [<!ENTITY secret SYSTEM "marker.txt">]><vormlift>%s</vormlift>' % job,
            "<!DOCTYPE vormlift><vormlift>%s</vormlift>" % job,
            '<?xml version="1.0"?>\n<!-- jobs -->\n<!DOCTYPE vormlift SYSTEM "jobs.dtd">\n<vormlift>%s</vormlift>' % job)
        for xml in refused:
            result = self.run_jobs(xml)
            self.assertEqual(result.records(), [NOT_WELL_FORMED], xml)
            self.assertEqual(self.folder.listing(), {"marker.txt": "x", "Vormlift.xml": xml}, xml)
        # The same words in a comment or a CDATA section declare nothing.
        xml = ("<vormlift><!-- <!DOCTYPE vormlift [<!ENTITY base \"\">]> -->%s"
               "<job><name><![CDATA[<!DOCTYPE x>]]></name></job></vormlift>" % job)
        result = self.run_jobs(xml)
        self.assertEqual(result.records(), [])
        self.assertEqual(self.folder.listing(), {"marker.txt": "x", "ran.txt": "x", "Vormlift.xml": xml})

    def test_the_job_file_path_is_a_path_not_a_url(self):
        # Each pair: the file named on the command line, and the file a URL reading would open.
        for literal, decoded in (("a%41.xml", "aA.xml"), ("a%20b.xml", "a b.xml"), ("x#y.xml", "x")):
            self.folder.write(literal, "<vormlift>%s</vormlift>" % copy_job("literal", "ran-literal.txt"))
            self.folder.write(decoded, "<vormlift>%s</vormlift>" % copy_job("decoded", "ran-decoded.txt"))
            result = self.folder.run("/silent", "/jobfile", ".\\" + literal, timeout=RUN_LIMIT)
            self.assertEqual(result.records(), [], literal)
            ran = sorted(name for name in self.folder.listing() if name.startswith("ran-"))
            self.assertEqual(ran, ["ran-literal.txt"], literal)
            os.remove(self.folder.file("ran-literal.txt"))


if __name__ == "__main__":
    unittest.main()
