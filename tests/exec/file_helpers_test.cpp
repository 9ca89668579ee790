/*
 * Checks the path helpers of exec/file_helpers on a FakeFileSystem, which writes each change it
 * makes to its log as a text such as "mkdir <path>" and can be told to fail one operation on one
 * path. Paths are built with P and every expectation with P too, so the same tests hold for either
 * value of kPathSeparator. The removal tests judge by two things: what the fake still holds
 * afterwards, and whether its log shows a "remove" or "rmdir" at all.
 */
#include "exec/file_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/fake_file_system.h"
#include "platform/path_style.h"

namespace vormlift {
namespace {

using testing::FakeFileSystem;
// Every fake path below comes from P, so expected log lines and listings are spelt exactly as the
// helpers produce them.
const auto P = FakeFileSystem::P;

TEST(CreateDirectoryChain, CreatesEachMissingLevel) {
    FakeFileSystem files;
    // Only levels below this existing base are made, and they are logged parent first: a before
    // a/b.
    files.AddDirectory(P(""));
    CreateDirectoryChain(files, P("a/b"));
    EXPECT_EQ(files.log, (std::vector<std::string>{"mkdir " + P("a"), "mkdir " + P("a/b")}));

    files.log.clear();
    CreateDirectoryChain(files, P("c/d") + kPathSeparator);  // a trailing separator changes nothing
    EXPECT_EQ(files.log, (std::vector<std::string>{"mkdir " + P("c"), "mkdir " + P("c/d")}));

    files.log.clear();
    // Neither the empty path nor a lone separator is a level to make, so the log stays empty.
    CreateDirectoryChain(files, "");
    CreateDirectoryChain(files, std::string(1, kPathSeparator));
    EXPECT_TRUE(files.log.empty());
}

// A file where a level should be ends the chain without an exception: the file is left as it was
// and nothing below it is made.
TEST(CreateDirectoryChain, StopsQuietlyBelowAFile) {
    FakeFileSystem files;
    files.AddFile(P("a"), "a file where a directory is expected");
    CreateDirectoryChain(files, P("a/b/c"));
    EXPECT_TRUE(files.IsFile(P("a")));
    EXPECT_FALSE(files.IsDirectory(P("a/b")));
}

// A link to a file counts as a file. A directory does not, even when spelt with a trailing
// separator, and a missing entry does not either.
TEST(IsExistingFile, OnlyForEntriesThatAreNotDirectories) {
    FakeFileSystem files;
    files.AddFile(P("d/file.txt"));
    files.AddLink(P("d/link"), P("d/file.txt"), false);
    EXPECT_TRUE(IsExistingFile(files, P("d/file.txt")));
    EXPECT_TRUE(IsExistingFile(files, P("d/link")));
    EXPECT_FALSE(IsExistingFile(files, P("d")));
    EXPECT_FALSE(IsExistingFile(files, P("d") + kPathSeparator));
    EXPECT_FALSE(IsExistingFile(files, P("d/missing")));
}

// Runs once with and once without a trailing separator. The emptied parent listing shows that the
// nested empty directory and both files went as well as t.
TEST(RemoveTree, RemovesEverythingBottomUp) {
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

// The failure at t/b/2.txt comes out as a FileError carrying that path and the fake's code.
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
    // t/a was removed before the failure, while b's entries and c.txt remain, so removal stops at
    // the failing file instead of going past it.
    EXPECT_EQ(files.Listing(P("t")), (std::vector<std::string>{"b/", "b/2.txt", "b/3.txt", "c.txt"}));
}

// A link inside the tree is removed as a link. Its target and the file in it stay.
TEST(RemoveTree, NeverFollowsALink) {
    FakeFileSystem files;
    files.AddFile(P("precious/data.txt"));
    files.AddLink(P("t/linked"), P("precious"), true);
    files.AddFile(P("t/own.txt"));
    RemoveTree(files, P("t"));
    EXPECT_TRUE(files.IsFile(P("precious/data.txt")));
    EXPECT_FALSE(files.IsDirectory(P("t")));

    files.AddLink(P("alias"), P("precious"), true);
    RemoveTree(files, P("alias"));  // the object itself is a link
    EXPECT_TRUE(files.IsFile(P("precious/data.txt")));
    // The last logged step for a link given as the tree itself is a plain "remove" of the link.
    EXPECT_EQ(files.log.back(), "remove " + P("alias"));
}

// Each spelling that resolves to a root or to nothing must throw FileError with
// kInvalidArgumentError and the path as given. This includes ".." chains that climb past the top,
// "." after a link to the root and doubled separators. The check runs before anything is logged.
TEST(RemoveTree, RefusesEveryRootHoweverItIsSpelt) {
    FakeFileSystem files;
    files.AddFile(P("x.txt"));
    files.AddLink(P("to-root"), std::string(1, kPathSeparator), true);
    const std::string sep(1, kPathSeparator);
    std::vector<std::string> roots = {std::string(), sep, P("") + sep + "..", P("x") + sep + ".." + sep + "..",
                                      "..", ".." + sep + ".." + sep + "..", P("to-root") + sep + "."};
#ifdef _WIN32
    for (const char* drive : {"C:\\", "C:", "C:/", "C:\\..\\..", "C:\\Windows\\..", "\\\\server\\share",
                              "\\\\server\\share\\..", "\\\\server\\share\\dir\\..\\."})
        roots.push_back(drive);
#else
    for (const char* root : {"/..", "//.", "/r/../r/.."}) roots.push_back(root);
#endif
    for (const std::string& path : roots) {
        try {
            RemoveTree(files, path);
            ADD_FAILURE() << "removed " << path;
        } catch (const FileError& failure) {
            EXPECT_EQ(failure.Code(), kInvalidArgumentError) << path;
            EXPECT_EQ(failure.Path(), path);  // the message names what was refused
        }
    }
    EXPECT_TRUE(files.IsFile(P("x.txt")));
    // rfind(prefix, 0) == 0 is a starts-with test: no removal of any kind may appear in the log.
    EXPECT_TRUE(std::none_of(files.log.begin(), files.log.end(), [](const std::string& entry) {
        return entry.rfind("remove", 0) == 0 || entry.rfind("rmdir", 0) == 0;
    }));

    // A link to a root is only a link: it goes, what it points to stays.
    RemoveTree(files, P("to-root"));
    // Removing the link to the root logs only the link's own removal.
    EXPECT_EQ(files.log, std::vector<std::string>{"remove " + P("to-root")});
}

TEST(RemoveTree, APlaceThatCannotBeDecidedIsNotRemoved) {
    FakeFileSystem files;
    files.AddFile(P("t/a.txt"));
    // With the resolved form of t unknown, RemoveTree throws and the file under t survives.
    files.FailOn("realpath", P("t"), testing::AccessDeniedError());
    EXPECT_THROW(RemoveTree(files, P("t")), FileError);
    EXPECT_TRUE(files.IsFile(P("t/a.txt")));
}

// Containment is decided by whole path parts: "app2" is not inside "app", while a root holds every
// path.
TEST(IsSameOrInside, ComparesWholeParts) {
    const std::string sep(1, kPathSeparator);
    const std::string app = P("app");
    EXPECT_TRUE(IsSameOrInside(app, app));
    EXPECT_TRUE(IsSameOrInside(app + sep + "backup", app));
    EXPECT_TRUE(IsSameOrInside(app, kPathSeparator == '/' ? "/" : "C:\\"));  // everything lies below its root
    EXPECT_FALSE(IsSameOrInside(app + "2", app));
    EXPECT_FALSE(IsSameOrInside(P(""), app));
    // Case is ignored only when the separator is a backslash.
    EXPECT_EQ(IsSameOrInside(P("APP/x"), app), kPathSeparator == '\\');  // Windows ignores case
}

// The separator is passed in, so both platforms' cases run on either one. Relative paths that
// resolve to nothing, such as "." and "a/..", count as roots, as does a bare "\\server".
TEST(IsEmptyOrRoot, KnowsTheRootsOfBothPlatforms) {
    struct Case {
        const char* path;
        char separator;
        bool root;
    } cases[] = {
        {"", '/', true},           {"/", '/', true},          {"//", '/', true},
        {"/.", '/', true},         {"/tmp/..", '/', true},    {".", '/', true},
        {"/tmp", '/', false},      {"a/..", '/', true},       {"a", '/', false},
        {"/tmp/../var", '/', false},
        {"C:", '\\', true},        {"C:\\", '\\', true},      {"\\", '\\', true},
        {"C:\\Windows\\..", '\\', true},                      {"\\\\server\\share", '\\', true},
        {"\\\\server\\share\\", '\\', true},                  {"\\\\server", '\\', true},
        {"\\\\server\\share\\dir", '\\', false},              {"C:\\Tools", '\\', false},
        {"D:\\x\\.\\..", '\\', true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsEmptyOrRoot(c.path, c.separator), c.root) << c.path;
}

TEST(GetDirectoryPart, TakesTheTextBeforeTheLastSeparator) {
    const std::string s(1, kPathSeparator);
    EXPECT_EQ(GetDirectoryPart("C:" + s + "a" + s + "b.txt"), "C:" + s + "a");
    // A trailing separator leaves the whole text before it as the directory.
    EXPECT_EQ(GetDirectoryPart("C:" + s + "dir" + s), "C:" + s + "dir");
    EXPECT_EQ(GetDirectoryPart("b.txt"), "");
    // A separator at the very start gives an empty part, the same as no separator at all.
    EXPECT_EQ(GetDirectoryPart(s + "b.txt"), "");
}

}  // namespace
}  // namespace vormlift
