// The seven steps of a job, on fakes.
#include <gtest/gtest.h>

#include "app/vormlift_app.h"
#include "fakes/app_harness.h"
#include "fakes/fake_version_service.h"
#include "report/messages.h"
#include "report/support_log.h"
#include "unzip/zip_fixtures.h"

namespace vormlift {
namespace {

using testing::FakeFileSystem;
// P builds fake paths here just as in the other test files, so every expected path below uses the
// same spelling as the runner's output.
const auto P = FakeFileSystem::P;
using Texts = std::vector<std::string>;

// A fixture with a fresh harness and one job named "update" per test. The helpers below fill the
// job's fields the way a loaded job would have them.
class JobRunner : public ::testing::Test {
protected:
    testing::AppHarness h;
    CVormlift& job = h.AddJob("update");

    // Sources, targets and actions are parallel arrays that must stay the same length. The default
    // empty action copies in these tests.
    void GiveObject(const std::string& source, const std::string& target, const std::string& action = "") {
        job.m_arrSources.push_back(source);
        job.m_arrTargets.push_back(target);
        job.m_arrActions.push_back(action);
    }
    void GiveBalloon(const std::string& title, int timeout) {
        job.m_strBalloonTitle = title;
        job.m_strBalloonDescription = "text of " + title;
        job.m_nBalloonTimeout = timeout;
    }
    // Adds class and title but no wait. m_arrCloseWaits can therefore be shorter than these
    // arrays, and entries past its end get kDefaultCloseWait, as the test at 718 shows for entry
    // E.
    void GiveCloseApp(const std::string& windowClass, const std::string& title) {
        job.m_arrCloseClasses.push_back(windowClass);
        job.m_arrCloseWindows.push_back(title);
    }
    // The objects step is judged by whether out.txt exists.
    bool ObjectsRan() const { return h.files.IsFile(P("out.txt")); }
};

TEST_F(JobRunner, AllStepsInOrderWhenEverythingHolds) {
    h.files.AddFile(P("in.txt"), "new");
    h.files.AddFile(P("notes.txt"));
    // Two conditions share the name "old". Both are true, so the job runs; one false or undecided
    // twin would stop it, as the table at 602 shows.
    h.AddCondition("old", 1);
    h.AddCondition("old", 1);
    h.desktop.windows = {{"AppWnd", "My App"}};
    job.m_strConditioned = "old";
    GiveBalloon("Update", 0);
    job.m_nPreDelay = 300;
    job.m_nPostDelay = 700;
    GiveCloseApp("AppWnd", "");
    // The relative paths with ".\" resolve against the program directory, so in.txt is copied to
    // P("out.txt").
    GiveObject(R"(.\in.txt)", R"(.\out.txt)");
    // Even with a trailing backslash, the file opened is P("notes.txt").
    job.m_strExecute = R"(.\notes.txt\)";
    // Run's result is true only for a cancelled run, and nothing is cancelled here.
    EXPECT_FALSE(h.Run(job));

    ASSERT_EQ(h.notifications.balloons.size(), 1u);
    EXPECT_EQ(h.notifications.balloons[0].timeout, 0u);  // 0 is passed on
    EXPECT_EQ(h.notifications.balloons[0].title, "Update");
    EXPECT_EQ(h.notifications.balloons[0].flags, 1u);
    EXPECT_EQ(h.notifications.balloons[0].id, 140u);
    EXPECT_EQ(h.notifications.tooltip, "Update");
    EXPECT_EQ(h.notifications.callback, 0x8720u);
    // The pre-delay and post-delay are slept in that order, 300 then 700.
    EXPECT_EQ(h.desktop.sleeps, (std::vector<unsigned>{300, 700}));
    // A class alone, with an empty title, matches the window, which gets one close request.
    EXPECT_EQ(h.desktop.closeRequests.size(), 1u);
    EXPECT_EQ(h.files.Content(P("out.txt")), "new");
    EXPECT_EQ(h.desktop.opened, Texts{P("notes.txt")});
    // No message box is shown when every step succeeds.
    EXPECT_TRUE(h.desktop.shown.empty());
}

// With no condition named, the job runs whatever the conditions say. With a name, every condition
// of that name must give 1, and 0 or -1 stops both the balloon and the objects. A name with no
// condition stops the job and reports UnknownCondition.
TEST_F(JobRunner, ConditionsDecideWhetherAnythingHappens) {
    h.files.AddFile(P("in.txt"));
    GiveBalloon("b", 10);
    GiveObject(P("in.txt"), P("out.txt"));
    struct Case {
        std::vector<int> results;  // of the conditions named "c"
        const char* conditioned;
        bool runs;
        Texts messages;
    } cases[] = {
        {{1}, "", true, {}},
        {{0}, "", true, {}},
        {{1, -1}, "c", false, {}},
        {{1, 0}, "c", false, {}},
        {{1, 1}, "c", true, {}},
        {{1}, "other", false, {messages::UnknownCondition("update")}},
    };
    for (const auto& c : cases) {
        // A fresh harness per case keeps files, balloons and messages from leaking between cases.
        testing::AppHarness fresh;
        fresh.files.AddFile(P("in.txt"));
        CVormlift& run = fresh.AddJob("update");
        run.m_strConditioned = c.conditioned;
        run.m_nBalloonTimeout = 10;
        run.m_arrSources = {P("in.txt")}, run.m_arrTargets = {P("out.txt")}, run.m_arrActions = {""};
        for (int result : c.results) fresh.AddCondition("c", result);
        fresh.Run(run);
        EXPECT_EQ(fresh.files.IsFile(P("out.txt")), c.runs) << c.conditioned;
        EXPECT_EQ(fresh.notifications.balloons.size(), c.runs ? 1u : 0u) << c.conditioned;
        EXPECT_EQ(fresh.Messages(), c.messages) << c.conditioned;
    }
}

// FindConditions returns the count and fills the list when it is given one; a null list is
// accepted. Names compare with case, so "A" finds nothing.
TEST_F(JobRunner, FindConditionsCountsEveryConditionOfTheName) {
    h.AddCondition("a", 1);
    h.AddCondition("b", 1);
    h.AddCondition("a", 0);
    std::vector<const CCondition*> found;
    EXPECT_EQ(h.runner.FindConditions("a", &found), 2);
    EXPECT_EQ(found.size(), 2u);
    EXPECT_EQ(h.runner.FindConditions("A", nullptr), 0);
}

// Without a notification area the balloon is dropped, but the job goes on to its objects.
TEST_F(JobRunner, BalloonWithoutANotificationAreaIsSkipped) {
    h.notifications.available = false;
    h.files.AddFile(P("in.txt"));
    GiveBalloon("b", 5000);
    GiveObject(P("in.txt"), P("out.txt"));
    h.Run(job);
    EXPECT_TRUE(h.notifications.balloons.empty());
    EXPECT_TRUE(ObjectsRan());
}

// The icon is added once and reused by later jobs, and its tooltip keeps the first job's title.
TEST_F(JobRunner, OneIconForAllBalloonsWithTheFirstTitleAsTooltip) {
    GiveBalloon("first", 100);
    h.Run(job);
    CVormlift& second = h.AddJob("second");
    second.m_nBalloonTimeout = 200;
    second.m_strBalloonTitle = "second title";
    h.Run(second);
    EXPECT_EQ(h.notifications.iconsAdded, 1);
    EXPECT_EQ(h.notifications.tooltip, "first");
    ASSERT_EQ(h.notifications.balloons.size(), 2u);
    EXPECT_EQ(h.notifications.balloons[1].title, "second title");
}

// INT_MIN is written as -2147483647 - 1 because 2147483648 does not fit in an int literal. No
// delay of zero or below sleeps.
TEST_F(JobRunner, NegativeAndZeroDelaysDoNotWait) {
    job.m_nPreDelay = -1;
    job.m_nPostDelay = 0;
    h.Run(job);
    job.m_nPreDelay = -2147483647 - 1;
    job.m_nPostDelay = -5;
    h.Run(job);
    EXPECT_TRUE(h.desktop.sleeps.empty());
}

// failJob "" and "yes" end the job at a missing window with WindowNotFound. "no" goes on without a
// message, and any other value gives UnknownFailJobValue. An entry with neither class nor title
// matches nothing, and it gets no close request.
TEST_F(JobRunner, WindowsThatAreNotFoundFollowFailJob) {
    struct Case {
        const char* failJob;
        std::vector<std::pair<std::string, std::string>> entries;
        bool objectsRun;
        Texts messages;
    } cases[] = {
        {"", {{"Missing", ""}}, false, {messages::WindowNotFound("update", "Missing", "")}},
        {"yes", {{"", "Missing Title"}}, false, {messages::WindowNotFound("update", "", "Missing Title")}},
        {"no", {{"Missing", "X"}}, true, {}},
        {"maybe", {{"Missing", ""}}, false, {messages::UnknownFailJobValue("update")}},
        {"maybe", {{"AppWnd", ""}}, true, {}},  // the value is looked at only for a missing window
        {"", {{"AppWnd", ""}, {"Missing", "T"}}, false, {messages::WindowNotFound("update", "Missing", "T")}},
        {"", {{"", ""}}, false, {messages::WindowNotFound("update", "", "")}},  // no criterion matches nothing
    };
    for (const auto& c : cases) {
        testing::AppHarness fresh;
        fresh.desktop.windows = {{"AppWnd", "My App"}};
        fresh.files.AddFile(P("in.txt"));
        CVormlift& run = fresh.AddJob("update");
        run.m_strFailJob = c.failJob;
        for (const auto& entry : c.entries) {
            run.m_arrCloseClasses.push_back(entry.first);
            run.m_arrCloseWindows.push_back(entry.second);
        }
        run.m_arrSources = {P("in.txt")}, run.m_arrTargets = {P("out.txt")}, run.m_arrActions = {""};
        run.m_strExecute = P("missing.exe");
        fresh.Run(run);
        EXPECT_EQ(fresh.files.IsFile(P("out.txt")), c.objectsRun) << c.failJob;
        Texts expected = c.messages;
        // When the objects run, the missing file to execute adds its own message after them.
        if (c.objectsRun) expected.push_back(messages::ExecuteNotFound("update", P("missing.exe")));
        EXPECT_EQ(fresh.Messages(), expected) << c.failJob;
        if (!c.messages.empty()) {
            EXPECT_EQ(fresh.desktop.shown.at(0).style, 17u);  // error, cancellable
        }
        // Close requests are sent only for entries that give a class or a title.
        const std::size_t asked = std::count_if(c.entries.begin(), c.entries.end(),
                                                [](const auto& e) { return !e.first.empty() || !e.second.empty(); });
        EXPECT_EQ(fresh.desktop.closeRequests.size(), asked) << c.failJob;
    }
}

TEST_F(JobRunner, ClosedApplicationsAreWaitedForBeforeTheObjects) {
    h.files.AddFile(P("in.txt"), "new");
    h.desktop.windows = {{"A", "a"}, {"B", "b"}, {"C", "c"}, {"D", "d"}, {"E", "e"}};
    h.desktop.lingering = {{"B", "b"}};  // never goes: the job goes on after its bound
    job.m_strFailJob = "no";
    // Each entry's wait: given, never gone, none (0 and negative), left to the default
    // (an entry without a wait, as a record built without the loader has it), not found.
    for (const char* windowClass : {"A", "B", "C", "D", "E", "Missing"}) GiveCloseApp(windowClass, "");
    // Four waits for six entries: C with 0 and D with -5 wait not at all, while E and Missing fall
    // back to the default.
    job.m_arrCloseWaits = {2500, 1500, 0, -5};
    GiveObject(P("in.txt"), P("out.txt"));
    std::size_t requestsAtFirstWait = 0;
    // Each wait checks that no object has run yet. The first wait also records how many close
    // requests had gone out by then.
    h.desktop.onWait = [&] {
        if (h.desktop.waits.size() == 1) requestsAtFirstWait = h.desktop.closeRequests.size();
        EXPECT_FALSE(ObjectsRan());
    };
    h.Run(job);

    // Only A, B and E are waited for: C and D have no wait, and Missing was never found.
    ASSERT_EQ(h.desktop.waits.size(), 3u);
    EXPECT_EQ(h.desktop.waits[0].windowClass, "A");
    EXPECT_EQ(h.desktop.waits[0].milliseconds, 2500u);
    EXPECT_EQ(h.desktop.waits[1].windowClass, "B");
    EXPECT_EQ(h.desktop.waits[1].milliseconds, 1500u);
    EXPECT_EQ(h.desktop.waits[2].windowClass, "E");
    EXPECT_EQ(h.desktop.waits[2].milliseconds, static_cast<unsigned>(kDefaultCloseWait));
    EXPECT_EQ(requestsAtFirstWait, 6u);  // every window was asked before the first wait
    // Waits for closing windows are kept apart from the pre-delay and post-delay, which stay
    // unused here.
    EXPECT_TRUE(h.desktop.sleeps.empty());
    EXPECT_EQ(h.files.Content(P("out.txt")), "new");
    EXPECT_TRUE(h.desktop.shown.empty());
}

// The missing second window ends the job before any wait, even though A had already been asked to
// close.
TEST_F(JobRunner, AJobEndedByAMissingWindowWaitsForNothing) {
    h.files.AddFile(P("in.txt"));
    h.desktop.windows = {{"A", "a"}};
    GiveCloseApp("A", "");
    GiveCloseApp("Missing", "");
    job.m_arrCloseWaits = {2500, 2500};
    GiveObject(P("in.txt"), P("out.txt"));
    h.Run(job);
    EXPECT_EQ(h.desktop.closeRequests.size(), 2u);
    EXPECT_TRUE(h.desktop.waits.empty());
    EXPECT_EQ(h.Messages(), Texts{messages::WindowNotFound("update", "Missing", "")});
    EXPECT_FALSE(ObjectsRan());
}

// The copy keeps failing with a file-in-use error. With m_nRetry 300 the runner pauses 50, 100 and
// 150, which add up to 300; with 0 it does not pause.
TEST_F(JobRunner, ObjectsRideOutAFileInUseForTheJobsRetry) {
    h.files.AddFile(P("in.txt"), "new");
    h.files.AddFile(P("out.txt"), "old");
    h.files.FailOn("copy", P("in.txt"), testing::InUseError());
    GiveObject(P("in.txt"), P("out.txt"));
    const std::vector<std::pair<int, std::vector<unsigned>>> cases = {{300, {50, 100, 150}}, {0, {}}};
    for (const auto& [retry, pauses] : cases) {
        h.desktop.sleeps.clear();
        job.m_nRetry = retry;
        h.Run(job);
        EXPECT_EQ(h.desktop.sleeps, pauses) << retry;
    }
    // Each run reports the failure once, and the target keeps its old content.
    ASSERT_EQ(h.Messages().size(), 2u);  // the same failure message as ever, once a run
    EXPECT_EQ(h.Messages()[0], h.Messages()[1]);
    EXPECT_EQ(h.files.Content(P("out.txt")), "old");
}

// The archive does not exist, so the unzip fails and is reported. The next object and the file to
// execute still run.
TEST_F(JobRunner, FailedObjectsDoNotStopTheJob) {
    h.files.AddFile(P("in.txt"));
    h.files.AddFile(P("notes.txt"));
    GiveObject(P("update.zip"), P("app"), "unzip");
    GiveObject(P("in.txt"), P("out.txt"));
    job.m_strExecute = P("notes.txt");
    h.Run(job);
    ASSERT_EQ(h.Messages().size(), 1u);
    EXPECT_EQ(h.Messages()[0], messages::UnzipFailed("update", P("update.zip"), P("app")));
    EXPECT_EQ(h.desktop.shown[0].style, 49u);
    EXPECT_TRUE(h.files.IsDirectory(P("app")));  // the target directory is made before unpacking
    EXPECT_TRUE(ObjectsRan());
    EXPECT_EQ(h.desktop.opened, Texts{P("notes.txt")});
}

TEST_F(JobRunner, EachObjectsVolumesAreSynced) {
    // The names each object gave are forced onto the disk before the job ends: its target's
    // volume, a move's source's too, a deleted file's; a failed sync is reported.
    h.files.AddFile(P("a.txt"), "a");
    h.files.AddFile(P("b.txt"), "b");
    h.files.AddFile(P("old.txt"), "old");
    h.files.AddDirectory(P("app"));
    GiveObject(P("a.txt"), P("app/a.txt"));
    GiveObject(P("b.txt"), P("app/b.txt"), "move");
    GiveObject(P("old.txt"), "", "delete");
    h.files.FailOn("sync", P("old.txt"), 5);
    EXPECT_FALSE(h.Run(job));
    // Syncs come in object order: the copy's target, the move's target and then its source, and
    // the deleted file's path. The failed sync is reported with its code, 5, and the run still
    // counts as not cancelled.
    EXPECT_EQ(h.files.syncs, (Texts{P("app/a.txt"), P("app/b.txt"), P("b.txt"), P("old.txt")}));
    ASSERT_EQ(h.Messages(), (Texts{messages::SyncFailed("update", P("old.txt"), 5)}));
}

TEST(JobRunnerUnzip, AnUnzipWithoutATargetUnpacksNothing) {
    // The fake has no root to write into, so the archive must not even be opened.
    struct ReadCountingFileSystem : testing::FakeFileSystem {
        // Counts only opens of the archive itself, so any read of it shows up.
        std::unique_ptr<InputFile> OpenForReading(const std::string& path) override {
            if (path == P("update.zip")) ++reads;  // the copy's target is opened for its size
            return FakeFileSystem::OpenForReading(path);
        }
        int reads = 0;
    };
    testing::AppHarnessOn<ReadCountingFileSystem> h;
    CVormlift& job = h.AddJob("update");
    const auto archive = testing::LoadFixture("action/tree.zip");
    h.files.AddFile(P("update.zip"), std::string(archive.begin(), archive.end()));
    h.files.AddFile(P("in.txt"));
    job.m_arrSources = {P("update.zip"), P("in.txt")};
    job.m_arrTargets = {"", P("out.txt")};
    job.m_arrActions = {"unzip", ""};
    h.Run(job);
    EXPECT_EQ(h.Messages(), Texts{messages::UnzipFailed("update", P("update.zip"), "")});
    EXPECT_EQ(h.files.reads, 0);
    // Only the copy reaches the log, so the unzip without a target wrote nothing.
    EXPECT_EQ(h.files.log, Texts{"copy " + P("in.txt") + " -> " + P("out.txt")});  // the next object still runs
}

// The missing file is reported only after the 50 ms post-delay, under its resolved path P("Release
// Notes.txt").
TEST_F(JobRunner, MissingFileToExecuteIsReportedAfterTheWaitAfter) {
    job.m_nPostDelay = 50;
    job.m_strExecute = R"(.\Release Notes.txt)";
    h.Run(job);
    EXPECT_EQ(h.desktop.sleeps, std::vector<unsigned>{50});
    EXPECT_EQ(h.Messages(), Texts{messages::ExecuteNotFound("update", P("Release Notes.txt"))});
    EXPECT_EQ(h.desktop.shown[0].style, 49u);
    EXPECT_TRUE(h.desktop.opened.empty());
}

// The arguments reach the desktop unchanged, quotes included. openError 0 logs an INFO start,
// while error 2 logs an ERROR with the code and shows ExecuteFailed.
TEST_F(JobRunner, TheFileToExecuteGetsItsArgumentsAndAFailedStartIsReported) {
    h.files.AddFile(P("app.exe"));
    job.m_strExecute = R"(.\app.exe)";
    job.m_strArguments = "--restarted \"a b\"";
    struct Case {
        std::uint32_t openError;
        Texts messages;
        std::string record;
    } cases[] = {
        {0, {}, "INFO Ausführen: Job 'update'; Datei: " + P("app.exe") + "; Argumente: --restarted \"a b\"; gestartet"},
        {2, {messages::ExecuteFailed("update", P("app.exe"), 2)},
         "ERROR Ausführen: Job 'update'; Datei: " + P("app.exe") + "; Argumente: --restarted \"a b\"; "
         "nicht gestartet, Fehler 2"},
    };
    h.KeepLog();
    for (const Case& c : cases) {
        // Shown boxes are cleared so that each case's messages stand alone.
        h.desktop.shown.clear();
        h.desktop.openError = c.openError;
        h.Run(job);
        EXPECT_EQ(h.desktop.openedArguments.back(), job.m_strArguments);
        EXPECT_EQ(h.Messages(), c.messages);
        const Texts records = h.LogRecords();
        EXPECT_NE(std::find(records.begin(), records.end(), c.record), records.end()) << c.record;
    }
}

// A text of several lines as the support log records it.
std::string OneLine(const std::string& text) {
    // The expected records go through the same LogRecord call, so a text of several lines is
    // written just as the log writes it.
    const std::string record = LogRecord("", LogLevel::kInfo, text);
    // Cuts off the " INFO " that the empty first field and the kInfo level put before the text.
    return record.substr(std::string(" INFO ").size());
}

// The support log says why a job did not run or did not end as planned.
TEST_F(JobRunner, TheLogSaysWhyAJobWasSkippedOrEndedEarly) {
    h.files.AddFile(P("in.txt"), "new");
    h.AddCondition("no", 0);
    h.AddCondition("open", -1);
    GiveObject(P("in.txt"), P("out.txt"));
    struct Case {
        const char* conditioned;
        const char* failJob;    // with a window that is not there
        std::deque<int> answers;
        Texts records;          // after the job's first record
    } cases[] = {
        {"no", "", {}, {"INFO Job 'update' übersprungen: Bedingung 'no' nicht erfüllt"}},
        {"open", "", {}, {"INFO Job 'update' übersprungen: Bedingung 'open' nicht entschieden"}},
        {"none", "", {}, {"ERROR Vormlift: " + messages::UnknownCondition("update"), "INFO Antwort: OK",
                         "INFO Job 'update' übersprungen: keine Bedingung heißt 'none'"}},
        {"", "no", {},
         {"INFO Job 'update' beginnt",
          "WARN Fenster nicht gefunden: Job 'update'; Klasse: Gone; Fenster: ; failjob no: der Job geht weiter",
          "INFO Objekt: Job 'update'; copy; Quelle: " + P("in.txt") + "; Ziel: " + P("out.txt") +
              "; Dateien: 1; Bytes: 3; Dauer: N ms",
          "INFO Job 'update' beendet"}},
        {"", "yes", {kAnswerCancel},
         {"INFO Job 'update' beginnt", "ERROR Vormlift: " + messages::WindowNotFound("update", "Gone", ""),
          "INFO Antwort: Abbrechen", "WARN Job 'update' abgebrochen"}},
        {"", "yes", {kAnswerOk},
         {"INFO Job 'update' beginnt", "ERROR Vormlift: " + messages::WindowNotFound("update", "Gone", ""),
          "INFO Antwort: OK", "WARN Job 'update' vorzeitig beendet: eine Anwendung wurde nicht geschlossen"}},
    };
    GiveCloseApp("Gone", "");
    for (const Case& c : cases) {
        // Logging restarts for each case, so each case's records begin with the job's own.
        h.process.logs.clear();
        h.KeepLog();
        job.m_strConditioned = c.conditioned;
        job.m_strFailJob = c.failJob;
        h.desktop.answers = c.answers;
        h.Run(job);
        Texts records = h.LogRecords();
        // Durations vary from run to run, so the text after "Dauer: " becomes "N ms" before the
        // comparison.
        for (std::string& record : records) {
            const std::size_t at = record.find("Dauer: ");
            if (at != std::string::npos) record = record.substr(0, at) + "Dauer: N ms";
        }
        Texts expected;
        for (const std::string& record : c.records) expected.push_back(OneLine(record));
        EXPECT_EQ(records, expected) << c.conditioned << c.failJob;
    }
}

// A Cancel during an object names the object it interrupted.
TEST_F(JobRunner, TheLogNamesTheObjectACancelInterrupted) {
    // missing.zip cannot be opened, so the unzip fails and its error box is answered with Cancel.
    GiveObject(P("missing.zip"), P("out"), "unzip");
    h.desktop.answers = {kAnswerCancel};
    h.KeepLog();
    // True: the run was cancelled.
    EXPECT_TRUE(h.Run(job));
    const Texts records = h.LogRecords();
    ASSERT_GE(records.size(), 3u);
    // Objects in this record are counted from 1, and the record names the action, source and
    // target.
    EXPECT_EQ(records[records.size() - 2], "WARN Abgebrochen während Objekt 1: Job 'update'; unzip; Quelle: " +
                                               P("missing.zip") + "; Ziel: " + P("out"));
    EXPECT_EQ(records.back(), "WARN Job 'update' abgebrochen");
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const std::string& record) {
        return record.rfind("ERROR Nicht entpackt: Job 'update'; Archiv: " + P("missing.zip") + "; Archiv nicht geöffnet", 0) == 0;
    }));
}

// In silent mode no box is shown, but the missing window still ends the job and its class is
// written to the diagnostics.
TEST_F(JobRunner, SilentModeStillEndsTheJob) {
    h.reporter.SetSilent(true);
    h.files.AddFile(P("in.txt"));
    GiveCloseApp("Missing", "");
    GiveObject(P("in.txt"), P("out.txt"));
    h.Run(job);
    EXPECT_FALSE(ObjectsRan());
    EXPECT_TRUE(h.desktop.shown.empty());
    EXPECT_NE(h.process.diagnostics.find("> Klasse: Missing"), std::string::npos);
}

TEST_F(JobRunner, NotificationIconIsRemovedWhenTheApplicationGoes) {
    testing::FakeNotificationArea area;
    {
        testing::FakeFileSystem files;
        testing::FakeDesktop desktop;
        testing::FakeProcess process("Vormlift.exe", "\"Vormlift.exe\"");
        FakeVersionService versions;
        // An app built directly from PlatformServices, which removes its notification icon when it
        // is destroyed at the end of this scope.
        CVormliftApp app(PlatformServices{files, desktop, process, area, versions});
        CVormlift run;
        // A timeout of 1 is enough to show a balloon, which adds the icon.
        run.m_nBalloonTimeout = 1;
        app.RunJob(&run);
        EXPECT_TRUE(area.iconAdded);
    }
    // After the app is gone the icon is removed, exactly once.
    EXPECT_FALSE(area.iconAdded);
    EXPECT_EQ(area.iconsRemoved, 1);
}

}  // namespace
}  // namespace vormlift
