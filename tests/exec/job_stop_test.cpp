// The system's request to stop (a signal, a console event, the end of the session) as a Cancel,
// and a job that rolls back ending at its first failure; on fakes.
#include <gtest/gtest.h>

#include <map>

#include "fakes/app_harness.h"
#include "fakes/fake_stop_request.h"
#include "report/messages.h"
#include "unzip/zip_fixtures.h"

namespace vormlift {
namespace {

using testing::FakeFileSystem;
const auto P = FakeFileSystem::P;
using Texts = std::vector<std::string>;
constexpr int kNewFiles = 6;

// The harness's parts with a runner and a reporter that hear `stop`.
struct StoppableRun {
    StoppableRun() {
        for (int i = 0; i < kNewFiles; ++i) {
            h.files.AddFile(P("new/f" + std::to_string(i) + ".txt"), "new " + std::to_string(i));
            if (i % 2 == 0) h.files.AddFile(P("app/f" + std::to_string(i) + ".txt"), "old " + std::to_string(i));
        }
        job.m_arrSources.push_back(P("new"));
        job.m_arrTargets.push_back(P("app"));
        job.m_arrActions.push_back("copy");
    }

    bool Run() { return testing::RunJobUntilCancelled(runner, job); }

    // Everything but the journal store, with contents.
    std::map<std::string, std::string> OnDisk() const {
        std::map<std::string, std::string> disk;
        for (const std::string& path : h.files.Listing(P(""))) {
            if (path.compare(0, 6, "state/") == 0) continue;
            disk[path] = path.back() == '/' ? "/" : h.files.Content(P(path));
        }
        return disk;
    }
    Texts Journals() const { return h.files.Listing(P("state/vormlift")); }

    testing::AppHarness h;
    CVormlift& job = h.AddJob("update");
    testing::FakeStopRequest stop;
    MessageReporter reporter{h.process, h.desktop, "Vormlift", &stop};
    JobRunner runner{h.files, h.desktop, reporter, h.notification, h.conditions, h.programDir,
                     &h.journals, nullptr, &stop};
};

std::string Record(const std::string& text) {
    std::string record = "Vormlift: ";
    for (char c : text) {
        if (c != '\r') record += c;
    }
    return record + "\n";
}

TEST(StopRequest, EndsARollbackJobAtAnyFileBoundaryWithTheOldFolderAndOnlyTheRollbackRecord) {
    // The stop comes at the first, second ... look at it: before the objects, at each file, and
    // after the last object, before the commit.
    for (int check = 1; check <= kNewFiles + 3; ++check) {
        SCOPED_TRACE("stop at check " + std::to_string(check));
        StoppableRun run;
        run.job.m_bRollback = true;
        run.stop.requestAtCheck = check;
        const auto before = run.OnDisk();
        EXPECT_TRUE(run.Run());
        EXPECT_EQ(run.OnDisk(), before);
        EXPECT_TRUE(run.Journals().empty());
        // Nothing is shown: the run was asked to end, nobody is waited for.
        EXPECT_TRUE(run.h.desktop.shown.empty());
        const bool begunJournal = run.h.files.IsDirectory(P("state/vormlift"));
        EXPECT_EQ(run.h.process.diagnostics, begunJournal ? Record(messages::JobRolledBack("update")) : "");
        EXPECT_EQ(run.stop.holds, 0);
    }
    // Without a stop the same job commits, held while it runs.
    StoppableRun run;
    run.job.m_bRollback = true;
    EXPECT_FALSE(run.Run());
    EXPECT_EQ(run.h.files.Content(P("app/f5.txt")), "new 5");
    EXPECT_EQ(run.stop.holdsTaken, 1);
    EXPECT_EQ(run.stop.holds, 0);
}

TEST(StopRequest, EndsAPlainJobAtTheNextFileBoundaryWithTheFilesBeforeIt) {
    StoppableRun run;
    run.stop.requestAtCheck = 5;  // the job's two checks before its objects, then the third file
    EXPECT_TRUE(run.Run());
    EXPECT_EQ(run.h.files.Content(P("app/f0.txt")), "new 0");
    EXPECT_EQ(run.h.files.Content(P("app/f1.txt")), "new 1");
    EXPECT_EQ(run.h.files.Content(P("app/f2.txt")), "old 2");
    EXPECT_FALSE(run.h.files.IsFile(P("app/f3.txt")));
    EXPECT_EQ(run.stop.holdsTaken, 0);
}

TEST(StopRequest, EndsEveryWaitEarlyAndTheJobWithIt) {
    struct Case {
        const char* name;
        std::function<void(StoppableRun&)> arrange;
        std::vector<unsigned> waits;  // what the stop request was asked to wait
    };
    const Case cases[] = {
        {"the wait before", [](StoppableRun& r) { r.job.m_nPreDelay = 60000; }, {60000}},
        {"the wait after", [](StoppableRun& r) { r.job.m_nPostDelay = 60000; }, {60000}},
        {"a file in use, retried",
         [](StoppableRun& r) {
             r.job.m_nRetry = 60000;
             r.h.files.FailOn("copy", P("new/f0.txt"), testing::InUseError());
         },
         {50}},
        {"an application that takes its time to close",
         [](StoppableRun& r) {
             r.h.desktop.windows = {{"AppWnd", ""}};
             r.h.desktop.lingering = r.h.desktop.windows;
             r.job.m_arrCloseClasses = {"AppWnd"};
             r.job.m_arrCloseWindows = {""};
             r.job.m_arrCloseWaits = {60000};
             r.h.desktop.onWait = [&r] { r.stop.requested = true; };
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoppableRun run;
        c.arrange(run);
        run.stop.requestAtWait = 1;
        EXPECT_TRUE(run.Run());
        EXPECT_EQ(run.stop.waits, c.waits);
        EXPECT_TRUE(run.h.desktop.sleeps.empty());
        // Each wait for the closing application is a short slice; the first already saw the stop.
        EXPECT_LE(run.h.desktop.waits.size(), 1u);
        EXPECT_TRUE(run.h.desktop.opened.empty());
        EXPECT_TRUE(run.h.desktop.shown.empty());
    }
}

TEST(StopRequest, ACancellableMessageIsAnsweredWithCancelAndNoneIsShown) {
    testing::FakeProcess process{P("Vormlift.exe"), "\"Vormlift.exe\""};
    testing::FakeDesktop desktop;
    testing::FakeStopRequest stop;
    MessageReporter reporter{process, desktop, "Vormlift", &stop};
    EXPECT_EQ(reporter.ReportMessage("before", kStyleWarning, true), kAnswerOk);
    stop.requested = true;
    EXPECT_THROW(reporter.ReportMessage("cancellable", kStyleWarning, true), RunCancelled);
    EXPECT_EQ(reporter.ReportMessage("plain", kStyleError, false), kAnswerNone);
    ASSERT_EQ(desktop.shown.size(), 1u);
    EXPECT_EQ(process.diagnostics, "Vormlift: before\nVormlift: cancellable\nVormlift: plain\n");

    // A stop that comes while a box is shown ends the run as that box's Cancel.
    testing::FakeStopRequest later;
    MessageReporter answered{process, desktop, "Vormlift", &later};
    desktop.answers = {kAnswerOk};
    later.requestAtCheck = 2;  // the check before the box passes, the one after it sees the stop
    EXPECT_THROW(answered.ReportMessage("shown", kStyleWarning, true), RunCancelled);
}

// A full disk under a tree copy or an unpacked archive: a job that rolls back reports the
// first failure with its code and its rollback, nothing more; a job without rollback reports
// each failed file and goes on.
TEST(FirstFailure, EndsARollbackJobWhileAPlainJobReportsEachFile) {
    struct Case {
        const char* name;
        bool rollback;
        bool unzip;
        Texts messages;
    };
    const std::uint32_t full = testing::DiskFullError();
    Texts eachCopy;
    for (int i = 0; i < kNewFiles; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        eachCopy.push_back(messages::TransferFailed("update", false, P("new/" + name), P("app/" + name), full));
    }
    const Case cases[] = {
        {"copy with rollback", true, false,
         {messages::TransferFailed("update", false, P("new/f0.txt"), P("app/f0.txt"), full),
          messages::JobRolledBack("update")}},
        {"copy without rollback", false, false, eachCopy},
        {"unzip with rollback", true, true,
         {messages::UnzipFailed("update", P("update.zip"), P("app")), messages::JobRolledBack("update")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::AppHarness h;
        CVormlift& job = h.AddJob("update");
        job.m_bRollback = c.rollback;
        h.files.AddFile(P("app/keep.txt"), "old");
        for (int i = 0; i < kNewFiles; ++i) h.files.AddFile(P("new/f" + std::to_string(i) + ".txt"), "new");
        const auto archive = testing::LoadFixture("action/tree.zip");
        h.files.AddFile(P("update.zip"), std::string(archive.begin(), archive.end()));
        job.m_arrSources = {c.unzip ? P("update.zip") : P("new")};
        job.m_arrTargets = {P("app")};
        job.m_arrActions = {c.unzip ? "unzip" : "copy"};
        const Texts before = h.files.Listing(P("app"));
        // From the first file on, the disk is full: each change fails, the journal's own ones
        // come before, so the copies fail and the rollback's removals work.
        if (c.unzip) {
            h.files.LimitFileSize(0);
        } else {
            for (int i = 0; i < kNewFiles; ++i) h.files.FailOn("copy", P("new/f" + std::to_string(i) + ".txt"), full);
        }
        EXPECT_FALSE(h.Run(job));
        EXPECT_EQ(h.Messages(), c.messages);
        if (c.rollback) {
            EXPECT_EQ(h.files.Listing(P("app")), before);
        }
    }
}

}  // namespace
}  // namespace vormlift
