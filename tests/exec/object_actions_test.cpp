// Copy, move and delete on the fake file system, with injected failures.
#include <gtest/gtest.h>

#include "app/messages.h"
#include "fakes/app_harness.h"

namespace vormlift {
namespace {

using testing::FakeFileSystem;
const auto P = FakeFileSystem::P;
using Paths = std::vector<std::string>;

class ObjectActions : public ::testing::Test {
protected:
    void SetUp() override {
        files.AddFile(P("src/a.txt"), "A");
        files.AddFile(P("src/sub/b.txt"), "B");
        files.AddFile(P("src/sub/deeper/c.txt"), "C");
        files.AddDirectory(P("src/empty"));
    }

    bool Process(const std::string& source, const std::string& target, const std::string& action) {
        h.app.m_strCurrentSource = source;
        h.app.m_strCurrentTarget = target;
        return h.app.ProcessObject(&job, source, target, action, 0);
    }

    testing::AppHarness h;
    FakeFileSystem& files = h.files;
    CVormlift& job = h.AddJob("update");
};

TEST_F(ObjectActions, CopyMapsTheDirectoryOntoTheTargetAndMakesOnlyNeededDirectories) {
    EXPECT_TRUE(Process(P("src"), P("out/new"), ""));
    EXPECT_EQ(files.Listing(P("out")),
              (Paths{"new/", "new/a.txt", "new/sub/", "new/sub/b.txt", "new/sub/deeper/", "new/sub/deeper/c.txt"}));
    EXPECT_EQ(files.Content(P("out/new/sub/deeper/c.txt")), "C");
    EXPECT_TRUE(files.IsFile(P("src/a.txt")));
    EXPECT_TRUE(h.desktop.shown.empty());
}

TEST_F(ObjectActions, CopyOverwritesExistingFiles) {
    files.AddFile(P("out/a.txt"), "old");
    files.AddFile(P("out/keep.txt"), "K");
    EXPECT_TRUE(Process(P("src"), P("out"), "copy"));
    EXPECT_EQ(files.Content(P("out/a.txt")), "A");
    EXPECT_EQ(files.Content(P("out/keep.txt")), "K");
}

TEST_F(ObjectActions, SingleFileCopyCreatesTheTargetsDirectories) {
    EXPECT_TRUE(Process(P("src/sub/b.txt"), P("x/y/renamed.txt"), "anything"));
    EXPECT_EQ(files.Content(P("x/y/renamed.txt")), "B");
}

TEST_F(ObjectActions, MissingSourceDoesNothing) {
    files.log.clear();
    for (const char* action : {"", "move", "delete"}) EXPECT_TRUE(Process(P("nothing"), P("out"), action));
    EXPECT_TRUE(files.log.empty());
    EXPECT_TRUE(h.desktop.shown.empty());
}

TEST_F(ObjectActions, FailedCopyIsReportedWithItsCodeAndTheRestIsCopied) {
    files.FailOn("copy", P("src/sub/b.txt"), testing::AccessDeniedError());
    EXPECT_FALSE(Process(P("src"), P("out"), ""));
    EXPECT_EQ(h.Messages(), Paths{messages::TransferFailed("update", false, P("src/sub/b.txt"), P("out/sub/b.txt"),
                                                           testing::AccessDeniedError())});
    EXPECT_EQ(h.desktop.shown[0].style, 49u);
    EXPECT_TRUE(files.IsFile(P("out/a.txt")));
    EXPECT_TRUE(files.IsFile(P("out/sub/deeper/c.txt")));
}

TEST_F(ObjectActions, MoveEmptiesTheSourceAndReplacesExistingFiles) {
    files.AddFile(P("out/a.txt"), "old");
    EXPECT_TRUE(Process(P("src"), P("out"), "move"));
    EXPECT_FALSE(files.IsDirectory(P("src/sub")));
    EXPECT_EQ(files.Content(P("out/a.txt")), "A");
    EXPECT_EQ(files.Listing(P("out")),
              (Paths{"a.txt", "sub/", "sub/b.txt", "sub/deeper/", "sub/deeper/c.txt"}));
    EXPECT_FALSE(files.IsDirectory(P("src")));
    // Directories go only once emptied: nothing was deleted as a file.
    for (const auto& entry : files.log) EXPECT_EQ(entry.rfind("remove ", 0), std::string::npos) << entry;
}

TEST_F(ObjectActions, MoveKeepsAFileWhoseMoveFailedAndItsDirectory) {
    files.FailOn("move", P("src/sub/b.txt"), testing::AccessDeniedError());
    EXPECT_FALSE(Process(P("src"), P("out"), "move"));
    EXPECT_EQ(h.Messages(), Paths{messages::TransferFailed("update", true, P("src/sub/b.txt"), P("out/sub/b.txt"),
                                                           testing::AccessDeniedError())});
    EXPECT_EQ(files.Content(P("src/sub/b.txt")), "B");
    EXPECT_EQ(files.Listing(P("src")), (Paths{"sub/", "sub/b.txt"}));
    EXPECT_TRUE(files.IsFile(P("out/sub/deeper/c.txt")));
}

TEST_F(ObjectActions, FailedMoveNeverLosesTheOldTarget) {
    files.AddFile(P("app/program"), "old version");
    files.FailOn("move", P("new/program"), testing::AccessDeniedError());
    files.AddFile(P("new/program"), "new version");
    EXPECT_FALSE(Process(P("new/program"), P("app/program"), "move"));
    EXPECT_EQ(files.Content(P("app/program")), "old version");
    EXPECT_EQ(files.Content(P("new/program")), "new version");
}

TEST_F(ObjectActions, DeleteRemovesFilesAndTrees) {
    EXPECT_TRUE(Process(P("src/a.txt"), "", "delete"));
    EXPECT_FALSE(files.IsFile(P("src/a.txt")));
    EXPECT_TRUE(Process(P("src"), P("ignored"), "delete"));
    EXPECT_FALSE(files.IsDirectory(P("src")));
    EXPECT_TRUE(h.desktop.shown.empty());
}

TEST_F(ObjectActions, DeleteReportsTheFileThatCouldNotBeDeleted) {
    files.FailOn("remove", P("src/sub/b.txt"), testing::AccessDeniedError());
    EXPECT_FALSE(Process(P("src/sub/b.txt"), "", "delete"));
    EXPECT_FALSE(Process(P("src"), "", "delete"));
    const std::string expected =
        messages::DeleteFailed("update", P("src/sub/b.txt"), testing::AccessDeniedError());
    EXPECT_EQ(h.Messages(), (Paths{expected, expected}));
    EXPECT_EQ(files.Listing(P("src")), (Paths{"sub/", "sub/b.txt", "sub/deeper/", "sub/deeper/c.txt"}));
}

TEST_F(ObjectActions, DeleteWithAnEmptySourceDeletesNothing) {
    EXPECT_FALSE(Process("", "", "delete"));
    EXPECT_EQ(h.Messages(), Paths{messages::DeleteFailed("update", "", kInvalidArgumentError)});
    EXPECT_TRUE(files.IsFile(P("src/a.txt")));
}

TEST_F(ObjectActions, CancelOnAFailureEndsTheWalk) {
    files.FailOn("copy", P("src/a.txt"), testing::AccessDeniedError());
    h.desktop.answers = {kAnswerCancel};
    EXPECT_THROW(Process(P("src"), P("out"), ""), RunCancelled);
    EXPECT_FALSE(files.IsDirectory(P("out/sub")));
}

TEST_F(ObjectActions, LinksInsideATreeAreTransferredNotFollowed) {
    files.AddFile(P("elsewhere/secret.txt"), "S");
    files.AddLink(P("src/link"), P("elsewhere"), true);
    EXPECT_TRUE(Process(P("src"), P("out"), "move"));
    EXPECT_TRUE(files.IsFile(P("elsewhere/secret.txt")));
    EXPECT_FALSE(files.IsFile(P("out/link/secret.txt")));
    EXPECT_EQ(files.Listing(P("out")).front(), "a.txt");
}

}  // namespace
}  // namespace vormlift
