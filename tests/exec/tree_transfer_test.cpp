// The walk of a copy or move listed first and carried out step by step: a moved directory as
// one rename, the progress it tells, and a Cancel in the middle; on the fake file system.
#include <gtest/gtest.h>

#include "fakes/app_harness.h"
#include "fakes/fake_progress.h"
#include "report/messages.h"

namespace vormlift {
namespace {

using testing::FakeFileSystem;
const auto P = FakeFileSystem::P;
using Paths = std::vector<std::string>;

// Another volume: the fake then refuses to rename the directory, as a real one would.
const std::uint32_t kOtherVolume = 18;

void AddTree(FakeFileSystem& files) {
    files.AddFile(P("w/src/a.txt"), "A");
    files.AddFile(P("w/src/sub/b.txt"), "B");
    files.AddFile(P("w/src/sub/deeper/c.txt"), "C");
    files.AddDirectory(P("w/src/empty"));
    files.AddDirectory(P("w/src/hollow/inner"));  // holds directories but no file
    files.AddLink(P("w/src/link"), P("w/elsewhere"), true);
    files.AddFile(P("w/elsewhere/kept.txt"), "K");
}

bool IsOneMove(const std::vector<std::string>& log, const std::string& from, const std::string& to) {
    return std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.rfind("move ", 0) == 0; }) ==
               1 &&
           std::find(log.begin(), log.end(), "move " + from + " -> " + to) != log.end();
}

TEST(MoveAsOneRename, LeavesWhatTheWalkLeavesWithTheWalksMessages) {
    struct Case {
        const char* name;
        std::string target;
        std::function<void(FakeFileSystem&)> arrange;
        bool oneRename;  // with the rename possible, it is used
    };
    const std::vector<Case> cases = {
        {"new target below missing directories", P("w/out/deep/new"), [](FakeFileSystem&) {}, true},
        {"existing target directory: the walk", P("w/out"),
         [](FakeFileSystem& files) { files.AddFile(P("w/out/old.txt"), "O"); }, false},
        {"a file in use inside: the walk, with its message", P("w/out/new"),
         [](FakeFileSystem& files) { files.FailOn("move", P("w/src/sub/b.txt"), testing::AccessDeniedError()); },
         false},
        {"no file at all: the walk leaves nothing", P("w/out/new"),
         [](FakeFileSystem& files) {
             files.RemoveFile(P("w/src/a.txt"));
             files.RemoveFile(P("w/src/sub/b.txt"));
             files.RemoveFile(P("w/src/sub/deeper/c.txt"));
             files.RemoveFile(P("w/src/link"));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::AppHarness renamed, walked;
        for (testing::AppHarness* h : {&renamed, &walked}) {
            AddTree(h->files);
            c.arrange(h->files);
            h->files.log.clear();
        }
        walked.files.FailOn("move", P("w/src"), kOtherVolume);
        const bool renamedResult = renamed.actions.ProcessObject({renamed.AddJob("j").m_strName}, P("w/src"), c.target, ObjectAction::kMove);
        const bool walkedResult = walked.actions.ProcessObject({walked.AddJob("j").m_strName}, P("w/src"), c.target, ObjectAction::kMove);
        EXPECT_EQ(renamedResult, walkedResult);
        EXPECT_EQ(renamed.files.Listing(P("w")), walked.files.Listing(P("w")));
        EXPECT_EQ(renamed.Messages(), walked.Messages());
        EXPECT_EQ(IsOneMove(renamed.files.log, P("w/src"), c.target), c.oneRename);
        EXPECT_FALSE(IsOneMove(walked.files.log, P("w/src"), c.target));
    }

    // What the rename leaves, spelt out: empty directories gone, as the walk drops them.
    testing::AppHarness h;
    AddTree(h.files);
    EXPECT_TRUE(h.actions.ProcessObject({h.AddJob("j").m_strName}, P("w/src"), P("w/out/new"), ObjectAction::kMove));
    EXPECT_EQ(h.files.Listing(P("w")), (Paths{"elsewhere/", "elsewhere/kept.txt", "out/", "out/new/", "out/new/a.txt",
                                              "out/new/link", "out/new/sub/", "out/new/sub/b.txt",
                                              "out/new/sub/deeper/", "out/new/sub/deeper/c.txt"}));
    EXPECT_TRUE(h.Messages().empty());
}

TEST(TreeTransferProgress, TellsTheObjectsBytesAndEachFileAndStopsAtTheFileAfterCancel) {
    testing::AppHarness h;
    AddTree(h.files);
    h.files.AddFile(P("w/src/sub/more.txt"), "MORE");
    testing::FakeProgressSink sink;
    ObjectActions actions(h.files, h.reporter, &sink, 4);
    EXPECT_TRUE(actions.ProcessObject({h.AddJob("j").m_strName}, P("w/src"), P("w/copy"), ObjectAction::kCopy));
    EXPECT_EQ(sink.calls, (Paths{"object " + P("w/src") + " 7", "file " + P("w/src/a.txt") + " 0",
                                 "file " + P("w/src/link") + " 1", "file " + P("w/src/sub/b.txt") + " 1",
                                 "file " + P("w/src/sub/deeper/c.txt") + " 2",
                                 "file " + P("w/src/sub/more.txt") + " 3"}));

    // Cancel at the third file: the first two are copied and the directory made for the third
    // stays, as the walk leaves them; the directories made ahead for later files are gone.
    testing::FakeProgressSink cancelling;
    cancelling.cancelAtFile = 3;
    ObjectActions cancelled(h.files, h.reporter, &cancelling, 4);
    EXPECT_THROW(cancelled.ProcessObject({h.jobs.back()->m_strName}, P("w/src"), P("w/other"), ObjectAction::kCopy),
                 RunCancelled);
    EXPECT_EQ(h.files.Listing(P("w/other")), (Paths{"a.txt", "link", "sub/"}));

    // A move as one rename tells its object and stops before it when cancelled.
    testing::FakeProgressSink moving;
    moving.cancelAtFile = 1;
    ObjectActions move(h.files, h.reporter, &moving, 1);
    EXPECT_THROW(move.ProcessObject({h.jobs.back()->m_strName}, P("w/src"), P("w/moved"), ObjectAction::kMove), RunCancelled);
    EXPECT_EQ(moving.calls, (Paths{"object " + P("w/src") + " 0", "file " + P("w/src") + " 0"}));
    EXPECT_TRUE(h.files.IsFile(P("w/src/a.txt")));
    EXPECT_FALSE(h.files.IsDirectory(P("w/moved")));
    EXPECT_TRUE(h.Messages().empty());
}

}  // namespace
}  // namespace vormlift
