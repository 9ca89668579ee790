/*
 * Tests of the directory-tree helpers, run against FakeFileSystem, whose `log` and `attempts`
 * lists record the operations asked of it so each test can check both the outcome and exactly
 * which calls were made. CreateDirectoryChain is checked for the levels it makes, where it stops,
 * and how a set of known directories and a skipped leading part spare calls. RemoveTree and
 * RemoveDirectoriesOnly are checked for bottom-up removal, stopping at the first failure, never
 * following a link and refusing every spelling of a root. IsExistingFile and IsSameOrInside are
 * checked on edge cases of path spelling.
 */
#include "platform/file_tree.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/fake_file_system.h"
#include "platform/path_style.h"

namespace vormlift {
namespace {

using testing::FakeFileSystem;
// Paths are built with P and raw separators are spelt with kPathSeparator, so each expectation
// holds whichever separator the platform uses.
const auto P = FakeFileSystem::P;

TEST(CreateDirectoryChain, MakesEachMissingLevelAndSaysWhich) {
    FakeFileSystem files;
    // With only the root present, the walk makes "a" first and then "a/b", top down, and reports
    // them in `made` in that same order.
    files.AddDirectory(P(""));
    DirectoryChain chain = CreateDirectoryChain(files, P("a/b"));
    EXPECT_EQ(files.log, (std::vector<std::string>{"mkdir " + P("a"), "mkdir " + P("a/b")}));
    EXPECT_EQ(chain.made, (std::vector<std::string>{P("a"), P("a/b")}));
    EXPECT_TRUE(chain.failed.empty());

    files.log.clear();
    // Only "a/c" is made: "a" exists from the first call, and the empty part after the trailing
    // separator is not taken as a level of its own.
    chain = CreateDirectoryChain(files, P("a/c") + kPathSeparator);  // a trailing separator changes nothing
    EXPECT_EQ(chain.made, std::vector<std::string>{P("a/c")});

    files.log.clear();
    // The last attempt is the whole path, and no mkdir of "ab" on its own appears among the
    // attempts.
    CreateDirectoryChain(files, std::string("ab") + kPathSeparator + "cd");  // a relative first part of two characters
    EXPECT_EQ(files.attempts.back(), "mkdir ab" + std::string(1, kPathSeparator) + "cd");
    EXPECT_EQ(std::count(files.attempts.begin(), files.attempts.end(), "mkdir ab"), 0);

    files.log.clear();
    // Neither an empty path nor a lone separator leads to any logged operation.
    CreateDirectoryChain(files, "");
    CreateDirectoryChain(files, std::string(1, kPathSeparator));
    EXPECT_TRUE(files.log.empty());
}

TEST(CreateDirectoryChain, StopsBelowAFileAndNamesIt) {
    FakeFileSystem files;
    files.AddFile(P("a"), "a file where a directory is expected");
    // "a" is a file, so the walk fails at "a" with kAlreadyExistsError before making anything, and
    // leaves both the file and the levels below it as they were.
    const DirectoryChain chain = CreateDirectoryChain(files, P("a/b/c"));
    EXPECT_EQ(chain.failed, P("a"));
    EXPECT_EQ(chain.error, kAlreadyExistsError);
    EXPECT_TRUE(chain.made.empty());
    EXPECT_TRUE(files.IsFile(P("a")));
    EXPECT_FALSE(files.IsDirectory(P("a/b")));
}

TEST(CreateDirectoryChain, KnownDirectoriesAndTheLeadingPartAreNotAskedAfter) {
    FakeFileSystem files;
    files.AddDirectory(P("t"));
    files.AddLink(P("t/linked"), P("elsewhere"), true);
    files.AddDirectory(P("elsewhere"));
    std::unordered_set<std::string> known;
    const std::string target = P("t") + kPathSeparator;
    // The third argument holds a set of directories known to exist, which the walk fills with what
    // it makes, and the length of a leading part, here "t" plus separator, that is taken as
    // existing and never checked.
    DirectoryChain chain = CreateDirectoryChain(files, P("t/x/y"), {&known, target.size()});
    EXPECT_EQ(chain.made, (std::vector<std::string>{P("t/x"), P("t/x/y")}));
    EXPECT_EQ(known, (std::unordered_set<std::string>{P("t/x"), P("t/x/y")}));  // the target itself untouched

    // Known once, never asked again: a directory removed behind the walk's back is not made anew.
    files.RemoveEmptyDirectory(P("t/x/y"));
    files.log.clear();
    // Both levels are in `known`, so nothing is asked of the file system and nothing is made,
    // though "t/x/y" no longer exists.
    chain = CreateDirectoryChain(files, P("t/x/y"), {&known, target.size()});
    EXPECT_TRUE(chain.made.empty());
    EXPECT_TRUE(files.log.empty());

    // A link to a directory may stand on the way of a copy, not on the way of an archive entry.
    chain = CreateDirectoryChain(files, P("t/linked"));
    EXPECT_TRUE(chain.failed.empty() && chain.made.empty());
    // With the third field false the link is refused as a level: `failed` names it, and nothing is
    // created through it inside "elsewhere".
    chain = CreateDirectoryChain(files, P("t/linked/deeper"), {nullptr, target.size(), false});
    EXPECT_EQ(chain.failed, P("t/linked"));
    EXPECT_FALSE(files.IsDirectory(P("elsewhere/deeper")));
}

TEST(IsExistingFile, OnlyForEntriesThatAreNotDirectories) {
    FakeFileSystem files;
    files.AddFile(P("d/file.txt"));
    files.AddLink(P("d/link"), P("d/file.txt"), false);
    // A link to a file counts as a file, while a directory counts as none, with or without a
    // trailing separator.
    EXPECT_TRUE(IsExistingFile(files, P("d/file.txt")));
    EXPECT_TRUE(IsExistingFile(files, P("d/link")));
    EXPECT_FALSE(IsExistingFile(files, P("d")));
    EXPECT_FALSE(IsExistingFile(files, P("d") + kPathSeparator));
    EXPECT_FALSE(IsExistingFile(files, P("d/missing")));
}

TEST(RemoveTree, RemovesEverythingBottomUp) {
    // The same removal is run with and without a trailing separator, and both leave the root
    // listing empty, the empty subdirectory included.
    for (const bool trailing : {false, true}) {
        FakeFileSystem files;
        files.AddFile(P("t/a.txt"));
        files.AddFile(P("t/sub/b.txt"));
        files.AddDirectory(P("t/sub/empty"));
        RemoveTree(files, P("t") + (trailing ? std::string(1, kPathSeparator) : ""));
        EXPECT_FALSE(files.IsDirectory(P("t")));
        EXPECT_TRUE(files.Listing(P("")).empty());
    }
}

TEST(RemoveTree, StopsAtTheFirstFileThatCannotBeDeleted) {
    FakeFileSystem files;
    files.AddFile(P("t/a/1.txt"));
    files.AddFile(P("t/b/2.txt"));
    files.AddFile(P("t/b/3.txt"));
    files.AddFile(P("t/c.txt"));
    files.FailOn("remove", P("t/b/2.txt"), testing::AccessDeniedError());
    try {
        RemoveTree(files, P("t"));
        FAIL() << "no failure";
    } catch (const FileError& failure) {
        EXPECT_EQ(failure.Path(), P("t/b/2.txt"));
        EXPECT_EQ(failure.Code(), testing::AccessDeniedError());
    }
    // The listing shows the order and the stop: "a" went whole before "b", the failed "b/2.txt"
    // and the untried "b/3.txt" stay, and "c.txt", which comes later, is never reached.
    EXPECT_EQ(files.Listing(P("t")), (std::vector<std::string>{"b/", "b/2.txt", "b/3.txt", "c.txt"}));
}

TEST(RemoveTree, NeverFollowsALink) {
    FakeFileSystem files;
    files.AddFile(P("precious/data.txt"));
    files.AddLink(P("t/linked"), P("precious"), true);
    files.AddFile(P("t/own.txt"));
    RemoveTree(files, P("t"));
    EXPECT_TRUE(files.IsFile(P("precious/data.txt")));
    EXPECT_FALSE(files.IsDirectory(P("t")));

    files.AddLink(P("alias"), P("precious"), true);
    // Only the link is removed: the last logged operation is its own remove, and its target keeps
    // its file.
    RemoveTree(files, P("alias"));  // the object itself is a link
    EXPECT_TRUE(files.IsFile(P("precious/data.txt")));
    EXPECT_EQ(files.log.back(), "remove " + P("alias"));
}

TEST(RemoveTree, RefusesEveryRootHoweverItIsSpelt) {
    FakeFileSystem files;
    files.AddFile(P("x.txt"));
    files.AddLink(P("to-root"), std::string(1, kPathSeparator), true);
    const std::string sep(1, kPathSeparator);
    // Every spelling here, whether empty, a lone separator, one that climbs above the root with
    // "..", or one that reaches it through a link to the root, must be refused.
    std::vector<std::string> roots = {std::string(), sep, P("") + sep + "..", P("x") + sep + ".." + sep + "..",
                                      "..", ".." + sep + ".." + sep + "..", P("to-root") + sep + "."};
#ifdef _WIN32
    // Drive forms with and without a separator and UNC shares, including ones that climb back to
    // the share with "..".
    for (const char* drive : {"C:\\", "C:", "C:/", "C:\\..\\..", "C:\\Windows\\..", "\\\\server\\share",
                              "\\\\server\\share\\..", "\\\\server\\share\\dir\\..\\."})
        roots.push_back(drive);
#else
    // "//." and "/r/../r/.." both come back to the root.
    for (const char* root : {"/..", "//.", "/r/../r/.."}) roots.push_back(root);
#endif
    for (const std::string& path : roots) {
        try {
            RemoveTree(files, path);
            ADD_FAILURE() << "removed " << path;
        } catch (const FileError& failure) {
            // RemoveTree refuses by throwing FileError with kInvalidArgumentError and the path
            // exactly as given, while RemoveDirectoriesOnly reports kRefused with the same path.
            EXPECT_EQ(failure.Code(), kInvalidArgumentError) << path;
            EXPECT_EQ(failure.Path(), path);  // the message names what was refused
        }
        const TreeRemoval removal = RemoveDirectoriesOnly(files, path);
        EXPECT_EQ(removal.outcome, TreeRemoval::Outcome::kRefused) << path;
        EXPECT_EQ(removal.failed, path);
    }
    EXPECT_TRUE(files.IsFile(P("x.txt")));
    // No remove or rmdir was logged for any of the refused spellings.
    EXPECT_TRUE(std::none_of(files.log.begin(), files.log.end(), [](const std::string& entry) {
        return entry.rfind("remove", 0) == 0 || entry.rfind("rmdir", 0) == 0;
    }));

    // A link to a root is only a link: it goes, what it points to stays.
    RemoveTree(files, P("to-root"));
    // The log holds just this one entry: the refusals above logged nothing, and removing the link
    // does not descend into the root it points to.
    EXPECT_EQ(files.log, std::vector<std::string>{"remove " + P("to-root")});
}

TEST(RemoveTree, APlaceThatCannotBeDecidedIsNotRemoved) {
    FakeFileSystem files;
    files.AddFile(P("t/a.txt"));
    // When the real location of "t" cannot be found, RemoveTree throws and RemoveDirectoriesOnly
    // reports kFailed, and nothing under "t" is removed.
    files.FailOn("realpath", P("t"), testing::AccessDeniedError());
    EXPECT_THROW(RemoveTree(files, P("t")), FileError);
    EXPECT_EQ(RemoveDirectoriesOnly(files, P("t")).outcome, TreeRemoval::Outcome::kFailed);
    EXPECT_TRUE(files.IsFile(P("t/a.txt")));
}

TEST(RemoveTree, ReadOnlyFilesGoOnlyWhenAsked) {
    FakeFileSystem files;
    files.AddFile(P("t/locked.txt"));
    files.MakeReadOnly(P("t/locked.txt"));
    EXPECT_THROW(RemoveTree(files, P("t")), FileError);
    // The third argument allows read-only files to be removed, which the call just before refused.
    RemoveTree(files, P("t"), true);
    EXPECT_FALSE(files.IsDirectory(P("t")));
}

TEST(RemoveDirectoriesOnly, AFileAnywhereKeepsTheTreeAboveIt) {
    FakeFileSystem files;
    files.AddDirectory(P("t/empty/inner"));
    files.AddFile(P("t/kept/deep/note.txt"));
    const TreeRemoval removal = RemoveDirectoriesOnly(files, P("t"));
    // A file deep below "t" gives kHoldsMore and is named in `failed`. "t/empty", walked before
    // the file was met, is removed, while "t/kept" and "t" remain above the file.
    EXPECT_EQ(removal.outcome, TreeRemoval::Outcome::kHoldsMore);
    EXPECT_EQ(removal.failed, P("t/kept/deep/note.txt"));
    EXPECT_TRUE(files.IsFile(P("t/kept/deep/note.txt")));
    EXPECT_FALSE(files.IsDirectory(P("t/empty")));  // walked before the file was met

    files.AddLink(P("u/link"), P("t"), true);  // a link counts as something else, never followed
    EXPECT_EQ(RemoveDirectoriesOnly(files, P("u")).outcome, TreeRemoval::Outcome::kHoldsMore);
    ASSERT_TRUE(files.RemoveFile(P("t/kept/deep/note.txt")));
    // The result converts to true once the tree held only directories and all of them were
    // removed.
    EXPECT_TRUE(RemoveDirectoriesOnly(files, P("t")));
    EXPECT_FALSE(files.IsDirectory(P("t")));
}

TEST(IsSameOrInside, ComparesWholeParts) {
    const std::string sep(1, kPathSeparator);
    const std::string app = P("app");
    EXPECT_TRUE(IsSameOrInside(app, app));
    EXPECT_TRUE(IsSameOrInside(app + sep + "backup", app));
    EXPECT_TRUE(IsSameOrInside(app, kPathSeparator == '/' ? "/" : "C:\\"));  // everything lies below its root
    // Parts are compared whole: "app2" is not inside "app", and the parent of "app" is not inside
    // it.
    EXPECT_FALSE(IsSameOrInside(app + "2", app));
    EXPECT_FALSE(IsSameOrInside(P(""), app));
    EXPECT_EQ(IsSameOrInside(P("APP/x"), app), kPathSeparator == '\\');  // Windows ignores case
}

}  // namespace
}  // namespace vormlift
