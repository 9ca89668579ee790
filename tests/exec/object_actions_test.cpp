// Copy, move and delete on the fake file system, with injected failures.
#include <gtest/gtest.h>

#include "fakes/app_harness.h"
#include "report/messages.h"

namespace vormlift {
namespace {

using testing::FakeFileSystem;
const auto P = FakeFileSystem::P;
using Paths = std::vector<std::string>;

class ObjectActions : public ::testing::Test {
protected:
    // Files at three depths and an empty directory, so walks meet both nesting and an empty leaf.
    void SetUp() override {
        files.AddFile(P("src/a.txt"), "A");
        files.AddFile(P("src/sub/b.txt"), "B");
        files.AddFile(P("src/sub/deeper/c.txt"), "C");
        files.AddDirectory(P("src/empty"));
    }

    // The action text goes through ObjectActionOf, so "" and any unknown text copy.
    bool Process(const std::string& source, const std::string& target, const std::string& action) {
        return h.actions.ProcessObject({job.m_strName}, source, target, ObjectActionOf(action));
    }

    testing::AppHarness h;
    FakeFileSystem& files = h.files;
    CVormlift& job = h.AddJob("update");
};

TEST_F(ObjectActions, CopyMapsTheDirectoryOntoTheTargetAndMakesOnlyNeededDirectories) {
    // The target out/new does not exist yet, so src's contents become new's contents; src/empty is
    // not made under out/new, as no file needs it.
    EXPECT_TRUE(Process(P("src"), P("out/new"), ""));
    EXPECT_EQ(files.Listing(P("out")),
              (Paths{"new/", "new/a.txt", "new/sub/", "new/sub/b.txt", "new/sub/deeper/", "new/sub/deeper/c.txt"}));
    EXPECT_EQ(files.Content(P("out/new/sub/deeper/c.txt")), "C");
    // A copy leaves the source in place.
    EXPECT_TRUE(files.IsFile(P("src/a.txt")));
    EXPECT_TRUE(h.desktop.shown.empty());
}

TEST_F(ObjectActions, CopyOverwritesExistingFiles) {
    // Copying merges: out/a.txt is overwritten, and out/keep.txt, which has no counterpart in src,
    // stays.
    files.AddFile(P("out/a.txt"), "old");
    files.AddFile(P("out/keep.txt"), "K");
    EXPECT_TRUE(Process(P("src"), P("out"), "copy"));
    EXPECT_EQ(files.Content(P("out/a.txt")), "A");
    EXPECT_EQ(files.Content(P("out/keep.txt")), "K");
}

TEST_F(ObjectActions, SingleFileCopyCreatesTheTargetsDirectories) {
    // "anything" copies; a single file may take a new name, and x and x/y are made for it.
    EXPECT_TRUE(Process(P("src/sub/b.txt"), P("x/y/renamed.txt"), "anything"));
    EXPECT_EQ(files.Content(P("x/y/renamed.txt")), "B");
}

TEST_F(ObjectActions, MissingSourceDoesNothing) {
    // The log is cleared so only calls made by the actions are counted; a missing source is a
    // success that calls the file system for nothing.
    files.log.clear();
    for (const char* action : {"", "move", "delete"}) EXPECT_TRUE(Process(P("nothing"), P("out"), action));
    EXPECT_TRUE(files.log.empty());
    EXPECT_TRUE(h.desktop.shown.empty());
}

TEST_F(ObjectActions, FailedCopyIsReportedWithItsCodeAndTheRestIsCopied) {
    // Only b.txt fails; the walk goes on to a.txt and to deeper/c.txt.
    files.FailOn("copy", P("src/sub/b.txt"), testing::AccessDeniedError());
    EXPECT_FALSE(Process(P("src"), P("out"), ""));
    EXPECT_EQ(h.Messages(), Paths{messages::TransferFailed("update", false, P("src/sub/b.txt"), P("out/sub/b.txt"),
                                                           testing::AccessDeniedError())});
    EXPECT_EQ(h.desktop.shown[0].style, 49u);
    EXPECT_TRUE(files.IsFile(P("out/a.txt")));
    EXPECT_TRUE(files.IsFile(P("out/sub/deeper/c.txt")));
}

TEST_F(ObjectActions, MoveEmptiesTheSourceAndReplacesExistingFiles) {
    // Moving replaces this file, where a failed move must not.
    files.AddFile(P("out/a.txt"), "old");
    EXPECT_TRUE(Process(P("src"), P("out"), "move"));
    // src/empty is not made under out, yet src is gone: directories are removed once they are
    // emptied, including the empty ones.
    EXPECT_FALSE(files.IsDirectory(P("src/sub")));
    EXPECT_EQ(files.Content(P("out/a.txt")), "A");
    EXPECT_EQ(files.Listing(P("out")),
              (Paths{"a.txt", "sub/", "sub/b.txt", "sub/deeper/", "sub/deeper/c.txt"}));
    EXPECT_FALSE(files.IsDirectory(P("src")));
    // Directories go only once emptied: nothing was deleted as a file.
    for (const auto& entry : files.log) EXPECT_EQ(entry.rfind("remove ", 0), std::string::npos) << entry;
}

TEST_F(ObjectActions, MoveKeepsAFileWhoseMoveFailedAndItsDirectory) {
    // Only b.txt fails to move; deeper/c.txt still moves and src/empty is still removed.
    files.FailOn("move", P("src/sub/b.txt"), testing::AccessDeniedError());
    EXPECT_FALSE(Process(P("src"), P("out"), "move"));
    EXPECT_EQ(h.Messages(), Paths{messages::TransferFailed("update", true, P("src/sub/b.txt"), P("out/sub/b.txt"),
                                                           testing::AccessDeniedError())});
    EXPECT_EQ(files.Content(P("src/sub/b.txt")), "B");
    // Only the failed file and the directories leading to it stay in src.
    EXPECT_EQ(files.Listing(P("src")), (Paths{"sub/", "sub/b.txt"}));
    EXPECT_TRUE(files.IsFile(P("out/sub/deeper/c.txt")));
}

TEST_F(ObjectActions, FailedMoveNeverLosesTheOldTarget) {
    files.AddFile(P("app/program"), "old version");
    // The failure is set up before the file exists; it waits for that path.
    files.FailOn("move", P("new/program"), testing::AccessDeniedError());
    files.AddFile(P("new/program"), "new version");
    EXPECT_FALSE(Process(P("new/program"), P("app/program"), "move"));
    // The old target survives the failed move, so it is not removed before the move.
    EXPECT_EQ(files.Content(P("app/program")), "old version");
    EXPECT_EQ(files.Content(P("new/program")), "new version");
}

TEST_F(ObjectActions, DeleteRemovesFilesAndTrees) {
    EXPECT_TRUE(Process(P("src/a.txt"), "", "delete"));
    EXPECT_FALSE(files.IsFile(P("src/a.txt")));
    // A delete takes no target; "ignored" is not used.
    EXPECT_TRUE(Process(P("src"), P("ignored"), "delete"));
    EXPECT_FALSE(files.IsDirectory(P("src")));
    EXPECT_TRUE(h.desktop.shown.empty());
}

TEST_F(ObjectActions, DeleteReportsTheFileThatCouldNotBeDeleted) {
    files.FailOn("remove", P("src/sub/b.txt"), testing::AccessDeniedError());
    EXPECT_FALSE(Process(P("src/sub/b.txt"), "", "delete"));
    // Deleting the tree meets the same failure, so both calls produce the same message; a.txt and
    // empty still go, but everything under sub stays, deeper/c.txt included.
    EXPECT_FALSE(Process(P("src"), "", "delete"));
    const std::string expected =
        messages::DeleteFailed("update", P("src/sub/b.txt"), testing::AccessDeniedError());
    EXPECT_EQ(h.Messages(), (Paths{expected, expected}));
    EXPECT_EQ(files.Listing(P("src")), (Paths{"sub/", "sub/b.txt", "sub/deeper/", "sub/deeper/c.txt"}));
}

TEST_F(ObjectActions, DeleteWithAnEmptySourceDeletesNothing) {
    // An empty source is refused with kInvalidArgumentError, while a missing one (above) is a
    // silent success.
    EXPECT_FALSE(Process("", "", "delete"));
    EXPECT_EQ(h.Messages(), Paths{messages::DeleteFailed("update", "", kInvalidArgumentError)});
    EXPECT_TRUE(files.IsFile(P("src/a.txt")));
}

TEST_F(ObjectActions, CancelOnAFailureEndsTheWalk) {
    files.FailOn("copy", P("src/a.txt"), testing::AccessDeniedError());
    // Answering Cancel to the failure box throws RunCancelled out of ProcessObject; out/sub is
    // never made, so nothing after the failed a.txt was visited.
    h.desktop.answers = {kAnswerCancel};
    EXPECT_THROW(Process(P("src"), P("out"), ""), RunCancelled);
    EXPECT_FALSE(files.IsDirectory(P("out/sub")));
}

TEST_F(ObjectActions, LinksInsideATreeAreTransferredNotFollowed) {
    files.AddFile(P("elsewhere/secret.txt"), "S");
    // The link inside src is moved as a link: elsewhere keeps its file and nothing appears under
    // out/link.
    files.AddLink(P("src/link"), P("elsewhere"), true);
    EXPECT_TRUE(Process(P("src"), P("out"), "move"));
    EXPECT_TRUE(files.IsFile(P("elsewhere/secret.txt")));
    EXPECT_FALSE(files.IsFile(P("out/link/secret.txt")));
    EXPECT_EQ(files.Listing(P("out")).front(), "a.txt");
}

TEST_F(ObjectActions, DeleteOfARootIsRefusedAndNamesWhatWasRefused) {
    // Both the separator alone and ".." are refused, and the message names the source as it was
    // given.
    const std::string root(1, kPathSeparator);
    for (const std::string& source : {root, P("..")}) {
        h.desktop.shown.clear();
        EXPECT_FALSE(Process(source, "", "delete"));
        EXPECT_EQ(h.Messages(), Paths{messages::DeleteFailed("update", source, kInvalidArgumentError)});
    }
    EXPECT_EQ(files.Listing(P("src")), (Paths{"a.txt", "empty/", "sub/", "sub/b.txt", "sub/deeper/", "sub/deeper/c.txt"}));
}

TEST_F(ObjectActions, CopyOrMoveIntoItselfIsRefusedAndTransfersNothing) {
    // shortcut leads to src/sub, so shortcut/deeper lies inside src.
    files.AddLink(P("shortcut"), P("src/sub"), true);
    const struct {
        std::string source, target;
    } rows[] = {
        {P("src"), P("src")},
        {P("src"), P("src/backup/old")},
        {P("src/sub/.."), P("src/backup")},
        {P("src"), P("shortcut/deeper")},  // a link leads into the source
        {P("src/a.txt"), P("src/a.txt")},  // a file onto itself
        {P("*.*"), P("src")},              // a match is the target itself
        {P("src/*.*"), P("src/sub/new")},  // the target lies in a match
    };
    // Each row is refused for both actions with the same message, the move flag set only for move.
    for (const auto& row : rows) {
        for (const char* action : {"copy", "move"}) {
            h.desktop.shown.clear();
            files.log.clear();
            EXPECT_FALSE(Process(row.source, row.target, action)) << row.source << " -> " << row.target;
            EXPECT_EQ(h.Messages(), Paths{messages::TransferFailed("update", std::string(action) == "move", row.source,
                                                                   row.target, kInvalidArgumentError)});
            // The refusal comes before any file operation, so the log stays empty.
            EXPECT_TRUE(files.log.empty()) << files.log.front();
        }
    }
    EXPECT_EQ(files.Listing(P("src")), (Paths{"a.txt", "empty/", "sub/", "sub/b.txt", "sub/deeper/", "sub/deeper/c.txt"}));
}

TEST_F(ObjectActions, ATargetBesideOrAboveTheSourceIsNoCopyIntoItself) {
    // src2 only shares the first letters of src; src lies above src/sub, so the copy gives
    // src/b.txt and src/deeper/c.txt.
    EXPECT_TRUE(Process(P("src/sub"), P("src2"), "copy"));  // shares the start of its name only
    EXPECT_TRUE(Process(P("src/sub"), P("src"), "copy"));
    EXPECT_EQ(files.Content(P("src2/b.txt")), "B");
    EXPECT_EQ(files.Content(P("src/deeper/c.txt")), "C");
    EXPECT_TRUE(h.desktop.shown.empty());
}

TEST_F(ObjectActions, APatternTransfersEachMatchAsItself) {
    files.AddFile(P("update/readme.txt"), "new readme");
    files.AddFile(P("update/bin/config.ini"), "shipped");
    files.AddFile(P("update/bin/x.dll"), "X");
    files.AddFile(P("app/config.ini"), "the user's");
    // The copy runs first, so the move then replaces the same files with the same contents and the
    // listing stays the same; update has no config.ini at its top, so app/config.ini is never
    // touched.
    for (const char* action : {"copy", "move"}) {
        EXPECT_TRUE(Process(P("update/*.*"), P("app"), action)) << action;
        EXPECT_EQ(files.Listing(P("app")), (Paths{"bin/", "bin/config.ini", "bin/x.dll", "config.ini", "readme.txt"}));
        EXPECT_EQ(files.Content(P("app/config.ini")), "the user's");
        EXPECT_EQ(files.Content(P("app/bin/config.ini")), "shipped");
        EXPECT_EQ(files.Content(P("app/readme.txt")), "new readme");
    }
    // After the move the pattern's emptied directory went, as a moved directory does.
    EXPECT_FALSE(files.IsDirectory(P("update")));
    EXPECT_TRUE(h.desktop.shown.empty());
}

TEST_F(ObjectActions, APatternThatLeavesThingsBehindKeepsItsDirectory) {
    // "*.dll" matches x.dll only; notes.txt is left, so update stays.
    files.AddFile(P("update/x.dll"), "X");
    files.AddFile(P("update/notes.txt"), "N");
    EXPECT_TRUE(Process(P("update/*.dll"), P("app"), "move"));
    EXPECT_EQ(files.Listing(P("app")), Paths{"x.dll"});
    EXPECT_EQ(files.Listing(P("update")), Paths{"notes.txt"});
}

TEST_F(ObjectActions, ADeleteWithAPatternDeletesEachMatch) {
    files.AddFile(P("src/b.log"), "L");
    // "*.txt" matches only a.txt at src's top; b.log and sub/b.txt are left.
    EXPECT_TRUE(Process(P("src/*.txt"), "", "delete"));
    EXPECT_EQ(files.Listing(P("src")), (Paths{"b.log", "empty/", "sub/", "sub/b.txt", "sub/deeper/", "sub/deeper/c.txt"}));
    // "*.*" matches b.log, empty and sub, since names without a dot match too.
    EXPECT_TRUE(Process(P("src/*.*"), "", "delete"));
    EXPECT_TRUE(files.Listing(P("src")).empty());
    EXPECT_TRUE(files.IsDirectory(P("src")));  // the pattern's directory is no match
    EXPECT_TRUE(h.desktop.shown.empty());
}

TEST_F(ObjectActions, ADirectoryThatCannotBeReadIsReportedAndTheRestIsTransferred) {
    // Listing src/sub fails: the message names that directory and its place under out, and nothing
    // inside sub is transferred.
    files.FailOn("list", P("src/sub"), testing::AccessDeniedError());
    for (const char* action : {"copy", "move"}) {
        h.desktop.shown.clear();
        const bool move = std::string(action) == "move";
        EXPECT_FALSE(Process(P("src"), P("out"), action));
        EXPECT_EQ(h.Messages(),
                  Paths{messages::TransferFailed("update", move, P("src/sub"), P("out/sub"), testing::AccessDeniedError())});
    }
    // out holds only a.txt: src/empty is not made under out, and the move's second pass moves
    // a.txt again.
    EXPECT_EQ(files.Listing(P("out")), Paths{"a.txt"});
    // What could not be read stays where it was, and so does the directory around it.
    EXPECT_EQ(files.Listing(P("src")), (Paths{"sub/", "sub/b.txt", "sub/deeper/", "sub/deeper/c.txt"}));
}

// The one place an object's action text is decided; anything unknown copies.
TEST(ObjectActionText, NamesItsActionAndCopiesOtherwise) {
    // The text must match exactly: "move " with its trailing space is not move, and falls back to
    // copy.
    const struct {
        const char* text;
        ObjectAction action;
        const char* logged;
    } cases[] = {{"move", ObjectAction::kMove, "move"},     {"delete", ObjectAction::kDelete, "delete"},
                 {"unzip", ObjectAction::kUnzip, "unzip"},  {"copy", ObjectAction::kCopy, "copy"},
                 {"", ObjectAction::kCopy, "copy"},         {"rename", ObjectAction::kCopy, "copy"},
                 {"move ", ObjectAction::kCopy, "copy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ObjectActionOf(c.text), c.action);
        EXPECT_STREQ(NameOf(ObjectActionOf(c.text)), c.logged);
    }
}

}  // namespace
}  // namespace vormlift
