"""Jobs that depend on the version resource of a real DLL."""
import os
import unittest

from program import ON_WINE, folder_with_versioned_dll


# The fixture DLL carries the private build 45 and the file version 2.5.0.45.
def conditioned_job(name, operator, reference, target):
    """A condition on the private build and a job of the same name that copies to `target` when it holds."""
    return """<condition><name>%s</name><file>.\\app.dll</file><block>PrivateBuild</block>
    <method>numeric</method><operator>%s</operator><reference>%s</reference></condition>
  <job><name>%s</name><conditioned>%s</conditioned>
    <object><source>.\\marker.txt</source><target>.\\%s</target></object></job>""" % (
        name, operator, reference, name, name, target)


class Conditions(unittest.TestCase):
    def setUp(self):
        self.folder = folder_with_versioned_dll(self)  # private build 45

    def ran(self):
        ran = os.path.exists(self.folder.file("ran.txt"))
        if ran:
            os.remove(self.folder.file("ran.txt"))
        return ran

    def test_the_operator_decides_whether_the_job_runs(self):
        # One run with a condition and a job for each case, each job copying to a file of its own.
        cases = (("higher", "50", True), ("higher", "45", False), ("HigherEqual", "45", True),
                 ("lower", "45", True), ("lowerequal", "45", False), ("equal", "45", True), ("unequal", "45", False))
        self.folder.write("Vormlift.xml", "<vormlift>%s</vormlift>" % "".join(
            conditioned_job("case%d" % i, operator, reference, "ran-%d.txt" % i)
            for i, (operator, reference, _) in enumerate(cases)))
        records = self.folder.run("/silent").records()
        for i, (operator, reference, runs) in enumerate(cases):
            self.assertEqual([r for r in records if "'case%d'" % i in r], [], (operator, reference))
            self.assertEqual(os.path.exists(self.folder.file("ran-%d.txt" % i)), runs, (operator, reference))
        self.assertEqual(records, [])

    def test_unreadable_files_and_unknown_blocks_are_reported(self):
        self.folder.write("Vormlift.xml", """<vormlift>
  <condition><name>Gone</name><file>.\\missing.dll</file><block>fileversion</block></condition>
  <condition><name>Block</name><file>.\\app.dll</file><block>Version</block></condition>
  <job><name>a</name><conditioned>gone</conditioned>
    <object><source>.\\marker.txt</source><target>.\\ran.txt</target></object></job>
  <job><name>b</name><conditioned>block</conditioned>
    <object><source>.\\marker.txt</source><target>.\\ran.txt</target></object></job>
</vormlift>""")
        result = self.folder.run("/silent")
        self.assertEqual(result.records(), [
            "Bei der Verifizierung der Bedingung 'gone' konnte folgendes Objekt nicht ausgelesen werden:\n> "
            + self.folder.native("missing.dll") + "\n\nError Code: 0x2",
            "Bei der Verifizierung der Bedingung 'block' konnte der Block 'version' nicht ausgelesen werden."])
        self.assertFalse(self.ran())

    def test_two_conditions_of_one_name_must_both_hold(self):
        template = """<vormlift>
  <condition><name>Both</name><file>.\\app.dll</file><block>privatebuild</block>
    <method>numeric</method><operator>higher</operator><reference>50</reference></condition>
  <condition><name>BOTH</name><file>.\\app.dll</file><block>FileVersion</block>
    <operator>equal</operator><reference>%s</reference></condition>
  <job><name>update</name><conditioned>both</conditioned>
    <object><source>.\\marker.txt</source><target>.\\ran.txt</target></object></job>
</vormlift>"""
        for file_version, runs in (("2.5.0.45", True), ("2.5.0.44", False)):
            self.folder.write("Vormlift.xml", template % file_version)
            result = self.folder.run("/silent")
            self.assertEqual((result.records(), self.ran()), ([], runs), file_version)


if __name__ == "__main__":
    unittest.main()
