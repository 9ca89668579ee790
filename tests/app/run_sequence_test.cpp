// The run from start to end, with the real file system and XML component and a scripted desktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "app/vormlift_app.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_file_locker.h"
#include "fakes/fake_notification_area.h"
#include "fakes/fake_process.h"
#include "fakes/fake_version_service.h"
#include "fakes/forwarding_file_system.h"
#include "platform/file_system.h"
#include "platform/path_style.h"
#include "report/messages.h"
#include "support/temp_dir.h"

namespace vormlift {
namespace {

// The real file system with the temporary directory moved into a test folder, and writes
// into one directory refused, as in a program folder without write access.
class RedirectingFileSystem : public testing::ForwardingFileSystem {
public:
    // An empty readOnly prefix turns the refusal off.
    RedirectingFileSystem(std::string temporary, std::string readOnly)
        : m_temporary(std::move(temporary)), m_readOnly(std::move(readOnly)) {}
    bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) override {
        // Any write whose path starts with the read-only prefix, compared byte for byte, fails as
        // a denied write would; all other writes go on to the real file system.
        if (!m_readOnly.empty() && path.compare(0, m_readOnly.size(), m_readOnly) == 0) return false;
        return ForwardingFileSystem::WriteWholeFile(path, data, size);
    }
    // Gives the test's own temporary folder, so TemporaryCopies can inspect what the program left
    // there.
    std::string TemporaryDirectory() override { return m_temporary; }

private:
    std::string m_temporary;
    std::string m_readOnly;
};

// Each Run builds a new file system and process from the fixture's settings, then copies
// diagnostics, logs and the exit code out before the process goes away. The directories, desktop
// and locker persist across runs, so tests clear what they check.
class RunSequence : public ::testing::Test {
protected:
    // Runs the program as if started with `arguments` from the program directory.
    void Run(const std::string& arguments, const std::string& readOnlyDir = "") {
        // readOnlyDir, when given, makes every write under that prefix fail.
        RedirectingFileSystem files(temp.Path(), readOnlyDir);
        testing::FakeProcess process(programDir.Path() + programName,
                                     "\"" + programDir.Path() + programName + "\" " + arguments);
        // These three settings are copied in at each run, so a test can change them between two
        // runs.
        process.helpDocument = helpDocument;
        process.installedHelpDocument = installedHelpDocument;
        process.programDirectoryIsSystemFolder = programDirectoryIsSystemFolder;
        // The sixth service is left null, and the locker is passed so a test can hold the job
        // file's lock and watch how the run behaves.
        CVormliftApp app(PlatformServices{files, desktop, process, notifications, versions, nullptr, &locker});
        EXPECT_FALSE(app.InitInstance());
        // Copied out because process is destroyed when Run returns.
        diagnostics = process.diagnostics;
        logs = process.logs;
        exitCode = app.ExitCode();
    }

    std::vector<std::string> ShownTexts() const {
        std::vector<std::string> texts;
        for (const auto& shown : desktop.shown) texts.push_back(shown.text);
        return texts;
    }

    testing::TempDir programDir, temp;
    std::string programName = "Vormlift.exe";
    // The text has (APPNAME), CR LF line ends and a non-ASCII letter. Tests compare written files
    // with this exact text, so it must come out byte for byte unchanged.
    std::string helpDocument = "<html><title>(APPNAME) Hilfe</title>\r\nÄ</html>\r\n";
    std::string installedHelpDocument;
    bool programDirectoryIsSystemFolder = false;
    testing::FakeDesktop desktop;
    testing::FakeNotificationArea notifications;
    FakeVersionService versions;
    testing::FakeFileLocker locker;  // knows no file: each run goes on without a lock
    std::string diagnostics;
    std::map<std::string, std::string> logs;  // the support logs the run wrote, by path
    // Stays -1 until a run sets it.
    int exitCode = -1;
};

TEST_F(RunSequence, AJobFileThatAnotherRunHoldsRunsNothingAfterItsWait) {
    const std::string jobFile = programDir.Write(
        "Vormlift.xml", R"(<vormlift><job><name>copy</name><object><source>.\a.txt</source>)"
                        R"(<target>.\b.txt</target></object></job></vormlift>)");
    programDir.Write("a.txt", "a");
    locker.Name(jobFile, "job");
    std::unique_ptr<FileLock> otherRun;
    // Holding the lock here plays the other run, so the program finds the job file busy.
    ASSERT_EQ(locker.Lock(jobFile, otherRun), FileLocker::Outcome::kHeld);
    Run("/silent");
    EXPECT_EQ(diagnostics, "Vormlift: " + messages::JobFileBusy() + "\n");
    EXPECT_EQ(exitCode, 1);
    EXPECT_FALSE(programDir.Contains("b.txt"));
    unsigned slept = 0;
    for (const unsigned pause : desktop.sleeps) slept += pause;
    // Whatever single pauses the program takes, together they must come to 30000.
    EXPECT_EQ(slept, 30000u);

    // Once the other run has ended, the job runs, and the lock goes with the run.
    otherRun.reset();
    // Clearing the sleeps lets the second run show that it did not wait at all.
    desktop.sleeps.clear();
    Run("/silent");
    EXPECT_EQ(diagnostics, "");
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(programDir.Read("b.txt"), "a");
    EXPECT_TRUE(desktop.sleeps.empty());
    // No lock is left held after the run, so the run gave its lock up as it ended.
    EXPECT_TRUE(locker.held.empty());
}

TEST_F(RunSequence, MissingJobFileInSilentModeAsksNothingAndWritesNothing) {
    Run("/silent");
    EXPECT_TRUE(desktop.shown.empty());
    EXPECT_FALSE(programDir.Contains("Vormlift.Help.html"));
    EXPECT_TRUE(desktop.opened.empty());
    // In silent mode the question becomes one diagnostics record: program name first, both lines
    // of the message joined by LF, and no answer awaited.
    EXPECT_EQ(diagnostics, "Vormlift: Die JobFile konnte nicht gefunden werden.\nHilfe anzeigen?\n");
}

TEST_F(RunSequence, MissingJobFileOffersTheHelpDocument) {
    // A stale document from an earlier run is overwritten with the current help text, not reused.
    programDir.Write("Vormlift.Help.html", "an older, longer help document from an earlier run");
    desktop.answers = {kAnswerYes};
    Run("");
    ASSERT_EQ(desktop.shown.size(), 1u);
    EXPECT_EQ(desktop.shown[0].text, messages::JobFileNotFound());
    // The style is checked as a number, so any change to this question's icon or buttons shows up
    // here.
    EXPECT_EQ(desktop.shown[0].style, 52u);
    EXPECT_EQ(desktop.shown[0].caption, "Vormlift");
    EXPECT_EQ(programDir.Read("Vormlift.Help.html"), helpDocument);
    // With a writable program directory, the document is written and opened right beside the
    // program.
    EXPECT_EQ(desktop.opened, std::vector<std::string>{programDir.Path() + "Vormlift.Help.html"});
}

// The copies of the help document in the temporary directory: each in a folder of its own.
std::vector<std::string> TemporaryCopies(const testing::TempDir& temp) {
    // Every entry in temp must start with vormlift-hilfe-; only those folders that hold
    // Vormlift.Help.html count as copies.
    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator(temp.Path())) {
        const std::string name = entry.path().filename().string();
        // rfind starting at position 0 is a prefix test: it returns 0 only when name starts with
        // the prefix.
        EXPECT_EQ(name.rfind("vormlift-hilfe-", 0), 0u) << name << " lies loose in the temporary directory";
        if (std::filesystem::is_regular_file(entry.path() / "Vormlift.Help.html"))
            copies.push_back(entry.path().string() + kPathSeparator + "Vormlift.Help.html");
    }
    return copies;
}

// Binary mode keeps CR LF unchanged for the comparison; a file that cannot be opened yields an
// empty string.
std::string ReadWhole(const std::string& path) {
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        // Reads chunks of at most 4096 bytes until fread returns 0.
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
        std::fclose(file);
    }
    return bytes;
}

TEST_F(RunSequence, HelpDocumentGoesToAFolderOfItsOwnInTheTemporaryDirectoryWhenTheProgramDirectoryIsReadOnly) {
    // A file of that name that someone else put into the shared directory is neither used nor touched.
    temp.Write("Vormlift.Help.html", "<html>planted</html>");
    desktop.answers = {kAnswerYes};
    // The whole program directory is read-only, so writing the help beside the program fails and a
    // folder in the temporary directory has to be used instead.
    Run("", programDir.Path());
    EXPECT_FALSE(programDir.Contains("Vormlift.Help.html"));
    EXPECT_EQ(temp.Read("Vormlift.Help.html"), "<html>planted</html>");
    // Removed so that TemporaryCopies sees only the program's folders; a loose file would fail its
    // prefix check.
    std::filesystem::remove(temp.Path() + "Vormlift.Help.html");
    const std::vector<std::string> copies = TemporaryCopies(temp);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadWhole(copies[0]), helpDocument);
    EXPECT_EQ(desktop.opened, copies);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{messages::JobFileNotFound()});
}

TEST_F(RunSequence, TheHelpQuestionOpensTheInstalledCopyAndNeverWritesIntoASystemFolder) {
    const std::string installed = "/usr/share/doc/vormlift/Vormlift.Help.html";
    struct Case {
        const char* what;
        bool installed;
        bool systemFolder;
        const char* opened;  // "installed", "program" or "temporary"
    } cases[] = {
        {"run from the package", true, true, "installed"},
        {"a package's program, its document removed", false, true, "temporary"},
        {"an application's own folder", false, false, "program"},
        // Wherever the program runs, a document its package installed is the one to read.
        {"a link to the package's program", true, false, "installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty path means no installed document.
        installedHelpDocument = c.installed ? installed : "";
        programDirectoryIsSystemFolder = c.systemFolder;
        desktop.answers = {kAnswerYes};
        desktop.opened.clear();
        desktop.shown.clear();
        Run("");
        const std::vector<std::string> copies = TemporaryCopies(temp);
        std::vector<std::string> expected;
        if (std::string(c.opened) == "installed") expected = {installed};
        if (std::string(c.opened) == "program") expected = {programDir.Path() + "Vormlift.Help.html"};
        if (std::string(c.opened) == "temporary") expected = copies;
        EXPECT_EQ(desktop.opened, expected);
        // There is exactly one temporary copy when that copy is the one opened, and none
        // otherwise.
        EXPECT_EQ(copies.size(), std::string(c.opened) == "temporary" ? 1u : 0u);
        EXPECT_EQ(programDir.Contains("Vormlift.Help.html"), std::string(c.opened) == "program");
        EXPECT_EQ(ShownTexts(), std::vector<std::string>{messages::JobFileNotFound()});
        // Cleanup so the next case starts without a document beside the program or in temp;
        // remove_all on a missing path does nothing.
        std::filesystem::remove_all(programDir.Path() + "Vormlift.Help.html");
        for (const std::string& copy : copies) std::filesystem::remove_all(std::filesystem::path(copy).parent_path());
    }
}

TEST_F(RunSequence, TheHelpQuestionSaysSoWhenNothingCanOpenTheDocument) {
    desktop.openError = 2;  // no program to open a file can be started
    struct Case {
        const char* what;
        bool installed;
        std::string path;
    } cases[] = {
        {"installed copy", true, "/usr/share/doc/vormlift/Vormlift.Help.html"},
        {"copy beside the program", false, programDir.Path() + "Vormlift.Help.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        installedHelpDocument = c.installed ? c.path : "";
        desktop.answers = {kAnswerYes};
        desktop.shown.clear();
        Run("");
        // First comes the question, then the warning that the document could not be opened.
        ASSERT_EQ(desktop.shown.size(), 2u);
        EXPECT_EQ(desktop.shown[1].text, messages::HelpDocumentNotOpened(c.path));
        EXPECT_EQ(desktop.shown[1].style, static_cast<unsigned>(kStyleWarning));
        // The path stands on a line of its own after "> ".
        EXPECT_NE(desktop.shown[1].text.find("\r\n> " + c.path), std::string::npos);
        // A help document that cannot be opened is a reported outcome, so the exit code is 1.
        EXPECT_EQ(exitCode, 1);
    }
}

TEST_F(RunSequence, NoHelpIsWrittenOrOpenedWhenTheAnswerIsNoOrNothingCanBeWritten) {
    desktop.answers = {kAnswerNo};
    Run("");
    EXPECT_FALSE(programDir.Contains("Vormlift.Help.html"));
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{messages::JobFileNotFound()});

    helpDocument.clear();  // a program without its document
    desktop.answers = {kAnswerYes};
    desktop.shown.clear();
    Run("");
    EXPECT_FALSE(programDir.Contains("Vormlift.Help.html"));
    EXPECT_TRUE(TemporaryCopies(temp).empty());
    EXPECT_TRUE(desktop.opened.empty());
    // In place of a document, a second message says that none is available.
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{messages::JobFileNotFound(), messages::HelpDocumentUnavailable()}));
}

TEST_F(RunSequence, MalformedAndEmptyJobFilesAreReported) {
    struct Case {
        const char* xml;
        std::string message;
        unsigned style;
    } cases[] = {
        {"<vormlift><job>", messages::JobFileNotWellFormed(), 16},
        {"", messages::JobFileNotWellFormed(), 16},
        {"<vormlift><condition><name>c</name></condition></vormlift>", messages::NoJobs(), 16},
    };
    for (const auto& c : cases) {
        desktop.shown.clear();
        programDir.Write("Vormlift.xml", c.xml);
        Run("");
        // Each fault gives exactly one message, even an empty file, which counts as not
        // well-formed.
        ASSERT_EQ(desktop.shown.size(), 1u) << c.xml;
        EXPECT_EQ(desktop.shown[0].text, c.message);
        EXPECT_EQ(desktop.shown[0].style, c.style);
    }
}

// The message says the job file is not well-formed; the support log says where and why.
TEST_F(RunSequence, TheLogSaysWhereAJobFileIsNotWellFormed) {
    const std::string path = programDir.Path() + "Vormlift.xml";
    // The document component of Wine tells no position; that of Windows and libxml2 do.
    const std::string at = kPathSeparator == '\\' ? "(: Zeile 3, Spalte [0-9]+)?" : ": Zeile 3, Spalte [0-9]+";
    const std::string atEnd = kPathSeparator == '\\' ? "(: Zeile [0-9]+, Spalte [0-9]+)?" : ": Zeile [23](, Spalte [0-9]+)?";
    struct Case {
        const char* xml;
        std::string record;  // a pattern
    } cases[] = {
        {"<vormlift>\n<job>\n<name>a</nam>\n</job></vormlift>", "nicht wohlgeformt" + at + " \\(Parser: .+\\)"},
        {"<vormlift>\n<job>", "nicht wohlgeformt" + atEnd + " \\(Parser: .+\\)"},
        {"<?xml version='1.0'?>\n<!DOCTYPE x [<!ENTITY e 'x'>]>\n<vormlift/>",
         "enthält eine DOCTYPE-Deklaration, die nicht erlaubt ist"},
    };
    for (const Case& c : cases) {
        desktop.shown.clear();
        programDir.Write("Vormlift.xml", c.xml);
        Run(R"(/silent /log .\support.log)");
        // logs is keyed by full path, so the relative /log value must resolve against the program
        // directory.
        const std::string& log = logs[programDir.Path() + "support.log"];
        // The record of the reason comes before the message's.
        const std::size_t reason = log.find(" ERROR JobFile " + path + " ");
        ASSERT_NE(reason, std::string::npos) << log;
        // Cuts the text to that one record, so the pattern cannot match words from later records.
        const std::string line = log.substr(reason, log.find('\n', reason) - reason);
        EXPECT_TRUE(std::regex_search(line, std::regex(c.record))) << line;
        // Checks the order: the record of the reason must come before the message's own record.
        EXPECT_LT(reason, log.find(messages::JobFileNotWellFormed())) << log;
    }
}

// An empty <vormlift/> has no jobs. The one message is not cancellable, so the scripted Cancel
// changes nothing and nothing follows it.
TEST_F(RunSequence, NonCancellableMessagesIgnoreCancel) {
    programDir.Write("Vormlift.xml", "<vormlift/>");
    desktop.answers = {kAnswerCancel};
    Run("");
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{messages::NoJobs()});
    EXPECT_EQ(desktop.shown[0].style, 16u);
}

TEST_F(RunSequence, CaptionFollowsTheProgramFileName) {
    // The caption and the record prefix are the program file name without ".exe".
    programName = "Setup2.exe";
    programDir.Write("Vormlift.xml", "<vormlift/>");
    Run("");
    ASSERT_EQ(desktop.shown.size(), 1u);
    EXPECT_EQ(desktop.shown[0].caption, "Setup2");
    EXPECT_EQ(diagnostics, "Setup2: Die JobFile enthält keine Aufgaben.\n");
}

TEST_F(RunSequence, JobFileIsResolvedAgainstTheProgramDirectoryAndTheLastOneWins) {
    programDir.Write("Vormlift.xml", "<vormlift/>");
    programDir.Write(std::string("jobs") + kPathSeparator + "a.xml", "<vormlift><job/></vormlift>");
    // A later /jobfile replaces an earlier one, and a bare /jobfile falls back to Vormlift.xml,
    // which has no jobs. A directory or a wildcard is read as a malformed file, and /SILENT in
    // capitals still silences.
    struct Case {
        const char* arguments;
        std::vector<std::string> messages;
    } cases[] = {
        {R"(/JobFile .\jobs\a.xml)", {}},
        {R"(/jobfile .\missing.xml /jobfile .\jobs\a.xml)", {}},
        {R"(/jobfile .\jobs\a.xml /jobfile)", {messages::NoJobs()}},
        {R"(/jobfile .\jobs\a.xml /jobfile .\nothing.xml)", {messages::JobFileNotFound()}},
        {R"(/jobfile .\jobs\)", {messages::JobFileNotWellFormed()}},
        {R"(/jobfile .\jobs\*.xml)", {messages::JobFileNotWellFormed()}},
        {R"(/SILENT /jobfile .\nothing.xml)", {}},
    };
    for (const auto& c : cases) {
        desktop.shown.clear();
        Run(c.arguments);
        EXPECT_EQ(ShownTexts(), c.messages) << c.arguments;
    }
}

// Selection and the count check, on records made here: the loader keeps the object lists in
// step, so no job file can hold a job whose numbers of sources and targets differ.
class JobSelection : public ::testing::Test {
protected:
    // Builds four jobs with two sources and one target each, so every selected job fails the count
    // check. "install" occurs twice and "Install" once, which tests byte-for-byte matching.
    void Run(const std::string& arguments) {
        auto files = MakeFileSystem();
        testing::FakeProcess process("Vormlift.exe", "\"Vormlift.exe\" " + arguments);
        CVormliftApp app(PlatformServices{*files, desktop, process, notifications, versions});
        CVormliftApp::JobList jobs;
        for (const char* name : {"install", "Install", "second", "install"}) {
            auto job = std::make_unique<CVormlift>();
            job->m_strName = name;
            job->m_arrSources = {"a", "b"};
            job->m_arrTargets = {"t"};
            jobs.push_back(std::move(job));
        }
        // Called before RunSelectedJobs so that /silent and /runjob are in effect for the jobs.
        app.ApplyParameters();
        try {
            app.RunSelectedJobs(jobs);
        } catch (const RunCancelled&) {
            cancelled = true;
        }
        diagnostics = process.diagnostics;
    }

    std::vector<std::string> Reported() const {
        std::vector<std::string> texts;
        for (const auto& shown : desktop.shown) texts.push_back(shown.text);
        return texts;
    }

    testing::FakeDesktop desktop;
    testing::FakeNotificationArea notifications;
    FakeVersionService versions;
    std::string diagnostics;
    bool cancelled = false;
};

TEST_F(JobSelection, RunJobSelectsEveryJobWhoseNameMatchesByteForByte) {
    struct Case {
        const char* arguments;
        std::vector<std::string> reported;
    } cases[] = {
        {"", {"install", "Install", "second", "install"}},
        {"/runjob install", {"install", "install"}},
        {"/runjob Install", {"Install"}},
        {"/runjob nothing", {}},
    };
    for (const auto& c : cases) {
        desktop.shown.clear();
        Run(c.arguments);
        std::vector<std::string> expected;
        for (const auto& name : c.reported) expected.push_back(messages::JobObjectsMisdefined(name));
        EXPECT_EQ(Reported(), expected) << c.arguments;
        for (const auto& shown : desktop.shown) EXPECT_EQ(shown.style, 49u);  // warning, cancellable
    }
}

TEST_F(JobSelection, CancelEndsTheRunBeforeTheNextJob) {
    // The first report gets OK and the second gets Cancel, so the third job is never reached.
    desktop.answers = {kAnswerOk, kAnswerCancel};
    Run("");
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(Reported(), (std::vector<std::string>{messages::JobObjectsMisdefined("install"),
                                                   messages::JobObjectsMisdefined("Install")}));
    // The job that was never reached leaves no record.
    EXPECT_EQ(diagnostics.find("second"), std::string::npos);
}

TEST_F(JobSelection, SilentModeShowsNothingButStillRecordsAndSkips) {
    // Only "second" is selected; it is skipped, and its skip is recorded but not shown.
    Run("/silent /runjob second");
    EXPECT_TRUE(desktop.shown.empty());
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(diagnostics, "Vormlift: Der Job 'second' kann nicht ausgeführt werden, da die zu aktualisierenden "
                           "Dateien fehlerhaft definiert sind.\n");
}

}  // namespace
}  // namespace vormlift
