// How a run ends and what it leaves for the people who support it: exit codes, the usage and
// version switches, and the support log; with the real file system and a scripted desktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/usage_text.h"
#include "app/vormlift_app.h"
#include "base/text.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_notification_area.h"
#include "fakes/fake_process.h"
#include "fakes/fake_version_service.h"
#include "platform/file_system.h"
#include "platform/path_style.h"
#include "report/messages.h"
#include "support/temp_dir.h"

namespace vormlift {
namespace {

// The path separator as a one-character string, so expected paths such as "out" + S + "in.txt"
// match the separator the program itself uses on this platform.
const std::string S(1, kPathSeparator);

// The fixture's members outlive each Run: the temporary program directory, process, desktop,
// notification area and version service are shared by every run in a test. State such as
// process.output or desktop.shown therefore builds up until a test clears it.
class Operation : public ::testing::Test {
public:
    // Runs the program with `arguments` (one text, as Windows passes it) and returns the exit code.
    int Run(const std::string& arguments) {
        // Each run gets a new real file system; only the fixture's services carry over from one
        // run to the next.
        auto files = MakeFileSystem();
        // The command line starts with the quoted program path and then the arguments, so the
        // program can take its directory and name from it.
        process.commandLine = "\"" + programDir.Path() + "Vormlift.exe\" " + arguments;
        CVormliftApp app(PlatformServices{*files, desktop, process, notifications, versions});
        // The whole run happens inside InitInstance, which is expected to return false; the
        // outcome is read from ExitCode afterwards.
        EXPECT_FALSE(app.InitInstance());
        return app.ExitCode();
    }

    // A job file with one copy of in.txt to out/in.txt.
    void WriteCopyJob(bool sourceThere) {
        // Source and target start with ".\", so they resolve against the program directory, and
        // the copy lands in out/in.txt inside the temporary folder.
        programDir.Write("Vormlift.xml", "<vormlift><job><name>Copy</name><object><source>.\\in.txt</source>"
                                         "<target>.\\out\\in.txt</target></object></job></vormlift>");
        // Without the source the job file is still valid, but the copy has nothing to take.
        if (sourceThere) programDir.Write("in.txt", "12345");
    }

    testing::TempDir programDir;
    // The program path lies in the temporary directory, so a run without /jobfile looks for
    // Vormlift.xml there.
    testing::FakeProcess process{programDir.Path() + "Vormlift.exe", ""};
    testing::FakeDesktop desktop;
    testing::FakeNotificationArea notifications;
    FakeVersionService versions;
};

TEST_F(Operation, ExitCodeTellsHowTheRunWent) {
    // Each case prepares the directory, runs with its arguments and states the expected exit code
    // and whether out/in.txt exists afterwards.
    struct Case {
        const char* name;
        std::function<void(Operation&)> prepare;
        const char* arguments;
        int exitCode;
        bool copied;
    } cases[] = {
        {"copied, nothing reported", [](Operation& t) { t.WriteCopyJob(true); }, "", kExitSuccess, true},
        {"a job that is not selected", [](Operation& t) { t.WriteCopyJob(true); }, "/runjob other", kExitSuccess,
         false},
        {"job file missing", [](Operation&) {}, "/silent", kExitReported, false},
        {"job file malformed", [](Operation& t) { t.programDir.Write("Vormlift.xml", "<vormlift>"); }, "",
         kExitReported, false},
        {"a warning in silent mode", [](Operation& t) { t.programDir.Write("Vormlift.xml",
             "<vormlift><job><name>j</name><execute>.\\missing.exe</execute></job></vormlift>"); }, "/silent",
         kExitReported, false},
        {"cancelled", [](Operation& t) {
             // Job j comes first, so the scripted Cancel answers a question raised there; the run
             // ends with kExitCancelled before job k copies anything.
             t.programDir.Write("Vormlift.xml", "<vormlift><job><name>j</name><conditioned>none</conditioned></job>"
                                                "<job><name>k</name><object><source>.\\in.txt</source>"
                                                "<target>.\\out\\in.txt</target></object></job></vormlift>");
             t.programDir.Write("in.txt", "12345");
             t.desktop.answers = {kAnswerCancel};
         }, "", kExitCancelled, false},
        {"an unknown switch", [](Operation& t) { t.WriteCopyJob(true); }, "-silent", kExitUsage, false},
        {"an unknown switch after /silent", [](Operation& t) { t.WriteCopyJob(true); }, "/silent --jobfile x",
         kExitUsage, false},
    };
    for (const auto& c : cases) {
        // All cases share one directory, so each starts by removing the job file and any earlier
        // copy; std::filesystem::remove on a missing file only returns false.
        std::filesystem::remove(programDir.Path() + "Vormlift.xml");
        std::filesystem::remove(programDir.Path() + "out" + S + "in.txt");
        // A new desktop drops the answers and shown messages left by the previous case.
        desktop = testing::FakeDesktop();
        c.prepare(*this);
        // The case name tags each failure, since all cases run inside one test.
        EXPECT_EQ(Run(c.arguments), c.exitCode) << c.name;
        EXPECT_EQ(programDir.Contains("out" + S + "in.txt"), c.copied) << c.name;
    }
}

TEST_F(Operation, UsageAndVersionGoToStandardOutputAndRunNothing) {
    WriteCopyJob(true);
    struct Case {
        const char* arguments;
        std::string output;
    } cases[] = {
        {"/?", UsageText("Vormlift")},          {"/HELP", UsageText("Vormlift")},
        {"-h", UsageText("Vormlift")},          {"--help", UsageText("Vormlift")},
        {"/silent --help", UsageText("Vormlift")}, {"/version", "Vormlift " + ProgramVersion() + "\n"},
        {"--version", VersionText()},           {"/jobfile -h", ""},
    };
    // An empty expected output marks a case where the text after a switch is taken as its value,
    // not as a request for usage or version.
    for (const auto& c : cases) {
        process.output.clear();
        desktop.shown.clear();
        const int code = Run(c.arguments);
        EXPECT_EQ(process.output, c.output) << c.arguments;
        // Printing usage or version must not also show a message box; only a case without output
        // may show one.
        EXPECT_TRUE(desktop.shown.empty() || c.output.empty()) << c.arguments;
        if (!c.output.empty()) {
            EXPECT_EQ(code, kExitSuccess) << c.arguments;
            // Usage and version end the run before any job, so the copy prepared above never
            // happens.
            EXPECT_FALSE(programDir.Contains("out" + S + "in.txt")) << c.arguments;
        }
    }
    // "/jobfile -h" is the job file "-h", which is missing: a report, not the usage.
    EXPECT_EQ(desktop.shown.size(), 1u);
    // ProgramVersion must return something other than 0.0.0.
    EXPECT_EQ(Run("/version"), kExitSuccess);
    EXPECT_NE(ProgramVersion(), "0.0.0");
    // The usage text takes the program name it is given, so a renamed program shows its own name
    // in the call syntax.
    EXPECT_NE(UsageText("Setup2").find("Aufruf: Setup2 [/jobfile PFAD]"), std::string::npos);
}

// A Windows program without a console has no standard output: the text goes into a message
// box with the information icon, unless silent.
TEST_F(Operation, UsageWithoutStandardOutputIsAMessageBoxUnlessSilent) {
    // Without standard output the usage text has nowhere to print, so it has to appear in a
    // message box.
    process.hasOutput = false;
    EXPECT_EQ(Run("/?"), kExitSuccess);
    ASSERT_EQ(desktop.shown.size(), 1u);
    EXPECT_EQ(desktop.shown[0].style, static_cast<unsigned>(kStyleInformation));
    EXPECT_EQ(desktop.shown[0].caption, "Vormlift");
    // The text laid out for the box, in CR LF lines, without the last line's end.
    std::string box;
    // Worked example: the box text "a\nb\n" becomes "a\r\nb\r\n", and the shown text "a\r\nb" plus
    // CR LF equals it.
    for (const char c : UsageBoxText("Vormlift")) box += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(desktop.shown[0].text + "\r\n", box);

    desktop.shown.clear();
    // /silent suppresses the box even for /version, and the exit code still reports success.
    EXPECT_EQ(Run("/silent /version"), kExitSuccess);
    EXPECT_TRUE(desktop.shown.empty());
}

TEST_F(Operation, SupportLogGetsStartRecordsObjectsAndEnd) {
    programDir.Write("Vormlift.xml",
                     "<vormlift><job><name>Copy</name>"
                     "<object><source>.\\in.txt</source><target>.\\out\\in.txt</target></object>"
                     "<object><source>.\\missing.txt</source><target>.\\out\\m.txt</target></object>"
                     "<execute>.\\missing.exe</execute></job></vormlift>");
    programDir.Write("in.txt", "12345");
    // The missing source still gives an object record with zero files. The missing executable is a
    // warning, and in silent mode that ends the run with kExitReported.
    EXPECT_EQ(Run("/silent /log .\\support.log"), kExitReported);
    EXPECT_TRUE(programDir.Contains("out" + S + "in.txt"));

    const std::string p = programDir.Path();
    // Every record starts with this fixed time and a space, so the whole expected log can be
    // compared exactly.
    const std::string t = "2026-01-31T12:00:00.000Z ";
    ASSERT_EQ(process.logs.size(), 1u);
    // The one log is keyed by its full path: the /log value resolved against the program
    // directory.
    std::string log = process.logs.begin()->second;
    EXPECT_EQ(process.logs.begin()->first, p + "support.log");
    // The milliseconds vary: each object line ends in "Dauer: N ms".
    for (std::size_t at = log.find("Dauer: "); at != std::string::npos; at = log.find("Dauer: ", at + 1)) {
        // Worked example: "Dauer: 17 ms" becomes "Dauer: N ms". at + 7 skips "Dauer: ", and the
        // replaced length runs up to the following " ms".
        log.replace(at + 7, log.find(" ms", at) - at - 7, "N");
    }
    const std::string info = t + "INFO ";
    // The job written as "Copy" in the job file appears as 'copy' in every record.
    EXPECT_EQ(log, info + "Start: Vormlift " + ProgramVersion() + "; Befehlszeile: " + process.commandLine +
                       "; JobFile: " + p + "Vormlift.xml\n" +
                   info + "Job 'copy' beginnt\n" +
                   info + "Objekt: Job 'copy'; copy; Quelle: " + p + "in.txt; Ziel: " + p + "out" + S +
                       "in.txt; Dateien: 1; Bytes: 5; Dauer: N ms\n" +
                   info + "Objekt: Job 'copy'; copy; Quelle: " + p + "missing.txt; Ziel: " + p + "out" + S +
                       "m.txt; Dateien: 0; Bytes: 0; Dauer: N ms\n" +
                   // A record of several lines is one line in the log.
                   t + "WARN Vormlift: Nach der Ausführung des Jobs 'copy' konnte folgende Datei nicht ausgeführt "
                       "werden: | > " + p + "missing.exe\n" +
                   info + "Job 'copy' beendet\n" + info + "Ende: Exit-Code 1\n");
}

TEST_F(Operation, ALogThatCannotBeOpenedDoesNotStopTheRun) {
    WriteCopyJob(true);
    // This path is marked as one the process cannot open a log at. The run must still copy, return
    // success and show nothing.
    process.unopenableLog = programDir.Path() + "nowhere.log";
    EXPECT_EQ(Run("/log .\\nowhere.log"), kExitSuccess);
    EXPECT_TRUE(programDir.Contains("out" + S + "in.txt"));
    EXPECT_TRUE(process.logs.empty());
    EXPECT_TRUE(desktop.shown.empty());
}

}  // namespace
}  // namespace vormlift
