"""Signed job files: with Vormlift.pub beside the program, a job file runs only with a valid
signature made by openssl, a sequence not lower than the last one run under the key, an expiry
not passed, and a sha256 on every object that installs a file. Each refusal changes nothing
and names its reason."""
import hashlib
import os
import shutil
import subprocess
import tempfile
import unittest

from program import ON_WINE, ProgramFolder

PAYLOAD = b"new version\n"
DIGEST = hashlib.sha256(PAYLOAD).hexdigest()
# A folder where a file is read: EISDIR on Linux, access denied on Windows.
IS_A_FOLDER = "0x5" if ON_WINE else "0x15"


def openssl(*args):
    subprocess.run(["openssl"] + list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                   timeout=60)


def job_file(sequence=None, expires=None, digest=DIGEST, action="copy"):
    """One job that installs payload/new.txt as app/new.txt."""
    top = ""
    if sequence is not None:
        top += "<sequence>%s</sequence>" % sequence
    if expires is not None:
        top += "<expires>%s</expires>" % expires
    sha = "<sha256>%s</sha256>" % digest if digest is not None else ""
    return ("<vormlift>%s<job><name>update</name><object><source>.\\payload\\new.txt</source>"
            "<target>.\\app\\new.txt</target><action>%s</action>%s</object></job></vormlift>"
            % (top, action, sha))


def refused(folder, reason):
    return ("Die JobFile '%s' ist nicht gültig signiert. Die Aufgaben werden nicht ausgeführt:\n> %s"
            % (folder.native("Vormlift.xml"), reason))


def signature_invalid(folder):
    return ("Die Signatur '%s' passt nicht zum Inhalt der JobFile oder wurde nicht mit dem Schlüssel des "
            "Programms erstellt." % folder.native("Vormlift.xml.sig"))


class SignedJobFiles(unittest.TestCase):
    def setUp(self):
        if not shutil.which("openssl"):
            raise unittest.SkipTest("openssl is not installed")
        self.keys = tempfile.mkdtemp(prefix="vormlift-keys-")
        self.addCleanup(shutil.rmtree, self.keys, True)
        self.key = self.make_key("key.pem")
        self.other_key = self.make_key("other.pem")
        self.fresh_folder()

    def fresh_folder(self):
        """A program folder with the payload and the public key beside the program. Each key
        is new, so the sequences of other tests (kept per key) do not count."""
        self.folder = ProgramFolder()
        self.addCleanup(self.folder.cleanup)
        self.folder.write("payload/new.txt", PAYLOAD, "wb")
        self.folder.write("app/old.txt", "old")
        openssl("ec", "-in", self.key, "-pubout", "-out", self.folder.file("Vormlift.pub"))

    def make_key(self, name):
        path = os.path.join(self.keys, name)
        openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", path)
        return path

    def write_signed(self, text, key=None):
        path = self.folder.write("Vormlift.xml", text)
        openssl("dgst", "-sha256", "-sign", key or self.key, "-out", path + ".sig", path)

    def run_refused(self, reason):
        """Runs the program and checks that it refused with `reason` and changed nothing."""
        before = self.folder.listing()
        result = self.folder.run("/silent")
        self.assertEqual(result.records(), [refused(self.folder, reason)])
        self.assertEqual(result.code, 1)
        self.assertEqual(self.folder.listing(), before)

    def run_installs(self):
        """Runs the program and checks that it installed the payload, then removes it again."""
        result = self.folder.run("/silent")
        self.assertEqual((result.code, result.records()), (0, []))
        with open(self.folder.file("app", "new.txt"), "rb") as f:
            self.assertEqual(f.read(), PAYLOAD)
        os.remove(self.folder.file("app", "new.txt"))

    def test_a_job_file_signed_with_the_key_runs(self):
        self.write_signed(job_file(sequence=1))
        self.run_installs()

    def test_each_fault_refuses_the_whole_job_file(self):
        def changed_byte(test):
            test.write_signed(job_file())
            text = test.folder.read("Vormlift.xml")
            test.folder.write("Vormlift.xml", text.replace("app\\new", "app\\nex"))
            return signature_invalid(test.folder)

        def other_key(test):
            test.write_signed(job_file(), key=test.other_key)
            return signature_invalid(test.folder)

        def no_signature(test):
            test.write_signed(job_file())
            os.remove(test.folder.file("Vormlift.xml.sig"))
            return "Die Signatur '%s' fehlt." % test.folder.native("Vormlift.xml.sig")

        def empty_signature(test):
            test.write_signed(job_file())
            test.folder.write("Vormlift.xml.sig", "")
            return "Die Signatur '%s' ist leer." % test.folder.native("Vormlift.xml.sig")

        def expired_day(test):
            test.write_signed(job_file(expires="2000-01-01"))
            return "Die JobFile war nur bis 2000-01-01 gültig."

        def expired_time(test):
            test.write_signed(job_file(expires=" 2001-02-03T04:05:06Z "))
            return "Die JobFile war nur bis 2001-02-03T04:05:06Z gültig."

        def expiry_no_date(test):
            test.write_signed(job_file(expires="31.01.2027"))
            return ("Der Wert von 'expires' ('31.01.2027') ist kein Datum (2027-01-31) und keine Zeit "
                    "(2027-01-31T12:00:00Z).")

        def sequence_no_number(test):
            test.write_signed(job_file(sequence="-1"))
            return "Der Wert von 'sequence' ('-1') ist keine ganze Zahl ab 0."

        def object_without_digest(test):
            test.write_signed(job_file(digest=None))
            return ("Das Objekt mit der Quelle '.\\payload\\new.txt' im Job 'update' hat keinen gültigen Wert "
                    "für 'sha256'.")

        def unpack_without_digest(test):
            test.write_signed(job_file(digest="", action="unzip"))
            return ("Das Objekt mit der Quelle '.\\payload\\new.txt' im Job 'update' hat keinen gültigen Wert "
                    "für 'sha256'.")

        def damaged_key(test):
            test.write_signed(job_file())
            pem = test.folder.read("Vormlift.pub")
            test.folder.write("Vormlift.pub", pem.replace("MFkw", "MFkx"))
            return ("Der Schlüssel '%s' ist kein öffentlicher ECDSA-Schlüssel (P-256) im PEM-Format."
                    % test.folder.native("Vormlift.pub"))

        def cut_key(test):
            test.write_signed(job_file())
            pem = test.folder.read("Vormlift.pub")
            test.folder.write("Vormlift.pub", pem[:len(pem) // 2])
            return ("Der Schlüssel '%s' ist kein öffentlicher ECDSA-Schlüssel (P-256) im PEM-Format."
                    % test.folder.native("Vormlift.pub"))

        def key_open_to_others(test):
            test.write_signed(job_file())
            os.chmod(test.folder.file("Vormlift.pub"), 0o646)
            return ("Der Schlüssel '%s' ist nicht geschützt: Andere Benutzer dürfen ihn ändern, oder er gehört "
                    "einem anderen Benutzer." % test.folder.native("Vormlift.pub"))

        def key_unreadable(test):
            test.write_signed(job_file())
            os.remove(test.folder.file("Vormlift.pub"))
            os.mkdir(test.folder.file("Vormlift.pub"))
            return ("Der Schlüssel '%s' kann nicht gelesen werden.\n\nError Code: %s"
                    % (test.folder.native("Vormlift.pub"), IS_A_FOLDER))

        def signature_unreadable(test):
            test.write_signed(job_file())
            os.remove(test.folder.file("Vormlift.xml.sig"))
            os.mkdir(test.folder.file("Vormlift.xml.sig"))
            return ("Die Signatur '%s' kann nicht gelesen werden.\n\nError Code: %s"
                    % (test.folder.native("Vormlift.xml.sig"), IS_A_FOLDER))

        for arrange in (changed_byte, other_key, no_signature, empty_signature, expired_day, expired_time,
                        expiry_no_date, sequence_no_number, object_without_digest, unpack_without_digest,
                        damaged_key, cut_key, key_open_to_others, key_unreadable, signature_unreadable):
            with self.subTest(arrange.__name__):
                self.fresh_folder()
                reason = arrange(self)
                self.run_refused(reason)

    def test_an_expiry_still_ahead_lets_it_run(self):
        for expires in ("2999-12-31", "2999-12-31T23:59:59Z", "2999-01-01T00:00:00+01:00"):
            with self.subTest(expires):
                self.write_signed(job_file(expires=expires))
                self.run_installs()

    def test_a_sequence_lower_than_the_last_run_is_refused_equal_and_higher_run(self):
        self.write_signed(job_file(sequence=5))
        self.run_installs()
        self.write_signed(job_file(sequence=4))
        self.run_refused("Die Sequenz 4 ist kleiner als die zuletzt mit diesem Schlüssel ausgeführte Sequenz 5.")
        self.write_signed(job_file())  # none counts as 0
        self.run_refused("Die Sequenz 0 ist kleiner als die zuletzt mit diesem Schlüssel ausgeführte Sequenz 5.")
        self.write_signed(job_file(sequence=5))
        self.run_installs()
        self.write_signed(job_file(sequence=6))
        self.run_installs()
        self.write_signed(job_file(sequence=5))
        self.run_refused("Die Sequenz 5 ist kleiner als die zuletzt mit diesem Schlüssel ausgeführte Sequenz 6.")

    def test_a_refused_job_file_keeps_no_sequence_a_failed_run_does(self):
        # Refused (expired) at 9: nothing was run, so 5 still may.
        self.write_signed(job_file(sequence=9, expires="2000-01-01"))
        self.run_refused("Die JobFile war nur bis 2000-01-01 gültig.")
        self.write_signed(job_file(sequence=5))
        self.run_installs()
        # Run at 7, its object failing on its digest: the run happened, so 6 no longer may.
        self.write_signed(job_file(sequence=7, digest="0" * 64))
        result = self.folder.run("/silent")
        self.assertEqual(result.code, 1)
        self.assertEqual(len(result.records()), 1)
        self.assertIn("payload", result.records()[0])
        self.assertFalse(os.path.exists(self.folder.file("app", "new.txt")))
        self.write_signed(job_file(sequence=6))
        self.run_refused("Die Sequenz 6 ist kleiner als die zuletzt mit diesem Schlüssel ausgeführte Sequenz 7.")

    def test_the_sequence_is_kept_per_key(self):
        self.write_signed(job_file(sequence=9))
        self.run_installs()
        # Another key beside the program has run nothing yet.
        openssl("ec", "-in", self.other_key, "-pubout", "-out", self.folder.file("Vormlift.pub"))
        self.write_signed(job_file(sequence=1), key=self.other_key)
        self.run_installs()

    def test_without_the_key_nothing_is_asked(self):
        os.remove(self.folder.file("Vormlift.pub"))
        # No signature, a digest missing, an expiry long past and a sequence that is no number:
        # none of it counts without the key.
        self.folder.write("Vormlift.xml", job_file(sequence="x", expires="2000-01-01", digest=None))
        self.run_installs()


if __name__ == "__main__":
    unittest.main()
