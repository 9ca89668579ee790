// What the job runner tells the progress: the objects with their sizes where known ahead, each
// object as it comes, and the wait for a closing application, whose Cancel ends the run.
#include <gtest/gtest.h>

#include "exec/job_runner.h"
#include "fakes/app_harness.h"
#include "fakes/fake_progress.h"

namespace vormlift {
namespace {

using testing::FakeFileSystem;
const auto P = FakeFileSystem::P;
using Texts = std::vector<std::string>;

class JobProgress : public ::testing::Test {
protected:
    testing::AppHarness h;
    testing::FakeProgressSink sink;
    JobRunner runner{h.files, h.desktop, h.reporter, h.notification, h.conditions, h.programDir, &h.journals, &sink};
    CVormlift& job = h.AddJob("update");

    void GiveObject(const std::string& source, const std::string& target, const std::string& action) {
        job.m_arrSources.push_back(source);
        job.m_arrTargets.push_back(target);
        job.m_arrActions.push_back(action);
    }
    bool Run() { return testing::RunJobUntilCancelled(runner, job); }
};

TEST_F(JobProgress, EachObjectIsCountedAndSizedWhereKnownAhead) {
    h.files.AddFile(P("in.txt"), "new");
    h.files.AddFile(P("old.txt"), "old");
    h.files.AddDirectory(P("dir"));
    h.files.AddFile(P("dir/a.txt"), "a");
    h.files.AddFile(P("dir/b.txt"), "bb");
    GiveObject(P("in.txt"), P("out.txt"), "copy");    // one file: its size
    GiveObject(P("old.txt"), "", "delete");           // writes nothing
    GiveObject(P("dir/*.txt"), P("to"), "copy");      // a pattern: not measured ahead
    EXPECT_FALSE(Run());
    EXPECT_EQ(sink.calls, (Texts{"job update 3 0 ?",
                                 "at 0 " + P("in.txt"), "object " + P("in.txt") + " 3", "file " + P("in.txt") + " 0",
                                 "at 1 " + P("old.txt"), "object " + P("old.txt") + " 0", "file " + P("old.txt") + " 0",
                                 "at 2 " + P("dir/*.txt"), "object " + P("dir/*.txt") + " 3",
                                 "file " + P("dir/a.txt") + " 0", "file " + P("dir/b.txt") + " 1", "end"}));
}

TEST_F(JobProgress, TheWaitForAClosingApplicationIsToldAndItsCancelEndsTheRunBeforeTheObjects) {
    h.files.AddFile(P("in.txt"), "new");
    h.desktop.windows = {{"App", "Main"}};
    h.desktop.lingering = {{"App", "Main"}};
    job.m_arrCloseClasses = {"App"};
    job.m_arrCloseWindows = {"Main"};
    job.m_arrCloseWaits = {250};
    GiveObject(P("in.txt"), P("out.txt"), "copy");
    const std::string waiting = "wait Warte, bis die Anwendung beendet ist: Klasse: App; Fenster: Main";

    // Waited for in slices, each told, then the objects.
    EXPECT_FALSE(Run());
    std::vector<unsigned> slices;
    for (const auto& wait : h.desktop.waits) slices.push_back(wait.milliseconds);
    EXPECT_EQ(slices, (std::vector<unsigned>{100, 100, 50}));
    ASSERT_GE(sink.calls.size(), 5u);
    EXPECT_EQ(Texts(sink.calls.begin(), sink.calls.begin() + 5),
              (Texts{"job update 3", waiting, waiting, waiting, "at 0 " + P("in.txt")}));
    EXPECT_TRUE(h.files.IsFile(P("out.txt")));

    // "Abbrechen" during the wait: no object is begun.
    h.files.RemoveFile(P("out.txt"));
    sink.calls.clear();
    sink.waits = 0;
    sink.cancelAtWait = 2;
    EXPECT_TRUE(Run());
    EXPECT_EQ(sink.calls, (Texts{"job update 3", waiting, waiting, "end"}));
    EXPECT_FALSE(h.files.IsFile(P("out.txt")));
}

}  // namespace
}  // namespace vormlift
