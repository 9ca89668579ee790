/*
 * Checks the path helpers, which take the separator as an argument so that both the Windows and
 * the Linux rules run on any host. Table rows give a path, its separator and the expected answer.
 * They cover splitting into parent and last part, the directory part, joining, recognising roots,
 * absoluteness and whether one path lies below another.
 */
#include "base/path.h"

#include <gtest/gtest.h>

namespace vormlift {
namespace {

// Both systems' paths are tested on either, as the functions take the separator.
TEST(PathParts, SplitAlikeAtEveryKindOfRoot) {
    struct Case {
        const char* path;
        char separator;
        const char* parent;
        const char* last;
    } cases[] = {
        {"a/b/c", '/', "a/b", "c"},        {"/c", '/', "/", "c"},
        {"c", '/', "", "c"},               {"/", '/', "/", ""},
        {"a/b/", '/', "a/b", ""},          {"a//b", '/', "a", "b"},
        {"a\\b", '/', "", "a\\b"},  // a backslash is part of a Linux name
        {"C:\\a\\b.txt", '\\', "C:\\a", "b.txt"},  {"C:\\b.txt", '\\', "C:\\", "b.txt"},
        {"C:b.txt", '\\', "C:", "b.txt"},          {"C:/a/b", '\\', "C:/a", "b"},
        {"\\\\server\\share\\x", '\\', "\\\\server\\share", "x"},
        {"\\b", '\\', "\\", "b"},                   {"b", '\\', "", "b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParentPath(c.path, c.separator), c.parent) << c.path;
        EXPECT_EQ(LastPart(c.path, c.separator), c.last) << c.path;
        // The parent and the last part give the path back where it had one separator between them.
        const std::string joined = JoinPath(ParentPath(c.path, c.separator), LastPart(c.path, c.separator), c.separator);
        const std::string path = c.path;
        // The round trip is skipped where a join cannot rebuild the text: an empty last part, the
        // doubled separator of "a//b", the forward slash in "C:/a/b" that a backslash join would
        // not write, and the drive-relative "C:b.txt".
        if (path != "a//b" && path != "C:/a/b" && path != "C:b.txt" && *c.last != '\0') {
            EXPECT_EQ(joined, c.path);
        }
    }
}

// Unlike ParentPath, a leading separator or a bare drive is not kept: "\b.txt" and "C:b.txt" give
// an empty part here. A trailing separator is dropped, so "C:\dir\" gives "C:\dir".
TEST(GetDirectoryPart, TakesTheTextBeforeTheLastSeparator) {
    struct Case {
        const char* path;
        char separator;
        const char* part;
    } cases[] = {
        {"C:\\a\\b.txt", '\\', "C:\\a"}, {"C:\\dir\\", '\\', "C:\\dir"}, {"b.txt", '\\', ""},
        {"\\b.txt", '\\', ""},             {"C:b.txt", '\\', ""},              {"/a/b", '/', "/a"},
        {"/b", '/', ""},                     {"a/b/", '/', "a/b"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetDirectoryPart(c.path, c.separator), c.part) << c.path;
}

// A join writes a separator only when the parent is not empty and does not already end in one.
// BesidePath swaps the last part and gives the name alone when there is no parent.
TEST(PathParts, JoinAndBesideWriteOneSeparator) {
    EXPECT_EQ(JoinPath("/", "x", '/'), "/x");
    EXPECT_EQ(JoinPath("a", "x", '/'), "a/x");
    EXPECT_EQ(JoinPath("a/", "x", '/'), "a/x");
    EXPECT_EQ(JoinPath("", "x", '/'), "x");
    EXPECT_EQ(JoinPath("C:\\", "x", '\\'), "C:\\x");
    EXPECT_EQ(JoinPath("C:/d", "x", '\\'), "C:/d\\x");
    EXPECT_EQ(BesidePath("a/b/c", "n", '/'), "a/b/n");
    EXPECT_EQ(BesidePath("c", "n", '/'), "n");
    EXPECT_EQ(BesidePath("C:/d\\c", "n", '\\'), "C:/d\\n");
}

// Dot and dot-dot parts are resolved by text alone, so "a/.." is a root and "/tmp/../var" is not.
// On Windows a server alone or a server and share count as roots, and forward slashes are read as
// separators.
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
        {"C:/", '\\', true},       {"C:\\Windows\\..", '\\', true},
        {"\\\\server\\share", '\\', true},                    {"\\\\server\\share\\", '\\', true},
        {"\\\\server", '\\', true},                           {"//server/share/..", '\\', true},
        {"\\\\server\\share\\dir", '\\', false},              {"C:\\Tools", '\\', false},
        {"D:\\x\\.\\..", '\\', true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsEmptyOrRoot(c.path, c.separator), c.root) << c.path;
}

// On Windows a leading backslash still depends on the current drive, and "C:a" or "C:" depend on
// that drive's current folder. Only a drive followed by a separator, or a server path, is
// absolute.
TEST(IsAbsolutePath, OnlyPathsThatDependOnNoCurrentFolder) {
    struct Case {
        const char* path;
        char separator;
        bool absolute;
    } cases[] = {
        {"/a", '/', true},        {"a", '/', false},          {"", '/', false},
        {"C:\\a", '\\', true},    {"\\\\server\\s", '\\', true}, {"C:a", '\\', false},
        {"C:", '\\', false},      {"\\a", '\\', false},       {"a\\b", '\\', false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsAbsolutePath(c.path, c.separator), c.absolute) << c.path;
}

// Parts must match whole, so "/app2" is not below "/app". Letters compare exactly with '/' and
// without case with '\', and an empty base contains nothing.
TEST(IsBelow, ComparesWholePartsAndWindowsLettersWithoutCase) {
    EXPECT_TRUE(IsBelow("/app/x", "/app", '/'));
    EXPECT_TRUE(IsBelow("/app/x", "/", '/'));
    EXPECT_FALSE(IsBelow("/app2", "/app", '/'));
    EXPECT_FALSE(IsBelow("/app", "/app", '/'));
    EXPECT_FALSE(IsBelow("/APP/x", "/app", '/'));
    EXPECT_FALSE(IsBelow("/app/x", "", '/'));
    EXPECT_TRUE(IsSameOrBelow("/app", "/app", '/'));
    EXPECT_FALSE(IsSameOrBelow("/App", "/app", '/'));
    EXPECT_TRUE(IsBelow("C:\\APP\\x", "c:\\app", '\\'));
    EXPECT_TRUE(IsSameOrBelow("C:\\APP", "c:\\app", '\\'));
    EXPECT_TRUE(IsBelow("C:\\app/x", "C:\\app", '\\'));
}

}  // namespace
}  // namespace vormlift
