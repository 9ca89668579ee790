// The real file system of the platform, on a temporary directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/file_system.h"
#include "platform/path_style.h"
#include "support/temp_dir.h"

namespace vormlift {
namespace {

const std::string S(1, kPathSeparator);

std::vector<std::string> Names(const SearchResult& found) {
    std::vector<std::string> names;
    for (const auto& entry : found.entries) names.push_back(entry.name + (entry.isDirectory ? S : ""));
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> DirectoryListing(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(path)))
        names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

class RealFileSystem : public ::testing::Test {
protected:
    testing::TempDir dir;
    std::unique_ptr<FileSystem> files = MakeFileSystem();
    std::string Path(const std::string& name) const { return dir.Path() + name; }
};

TEST_F(RealFileSystem, FindHonoursWildcardsAndDots) {
    dir.Write("a.xml", "");
    dir.Write("b.txt", "");
    dir.Write("sub" + S + "c.xml", "");
    EXPECT_EQ(Names(files->Find(Path("a.xml"))), std::vector<std::string>{"a.xml"});
    EXPECT_EQ(Names(files->Find(Path("sub"))), std::vector<std::string>{"sub" + S});
    EXPECT_EQ(Names(files->Find(Path("*.xml"))), std::vector<std::string>{"a.xml"});
    EXPECT_EQ(Names(files->Find(Path("?.txt"))), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(Names(files->Find(Path("*.*"))),
              (std::vector<std::string>{".." + S, "." + S, "a.xml", "b.txt", "sub" + S}));
    EXPECT_EQ(files->Find(Path("*.*")).root, dir.Path());
    EXPECT_TRUE(files->Find(Path("sub") + S).entries.empty());
    EXPECT_TRUE(files->Find(Path("missing")).entries.empty());
    EXPECT_TRUE(files->Find(Path("missing") + S + "*.*").entries.empty());
    EXPECT_TRUE(files->Exists(Path("sub")));
    EXPECT_FALSE(files->Exists(Path("*.none")));
}

TEST_F(RealFileSystem, CopyReplacesTheTargetAndLeavesNothingElse) {
    const std::string source = dir.Write("in" + S + "data.bin", std::string(300000, 'x') + "end");
    dir.Write("out" + S + "data.bin", "old");
    ASSERT_TRUE(files->CopyOver(source, Path("out" + S + "data.bin")));
    EXPECT_EQ(dir.Read("out" + S + "data.bin"), std::string(300000, 'x') + "end");
    EXPECT_EQ(DirectoryListing(Path("out")), std::vector<std::string>{"data.bin"});
    ASSERT_TRUE(files->CopyOver(source, Path("out" + S + "new.bin")));
    EXPECT_EQ(dir.Read("in" + S + "data.bin"), dir.Read("out" + S + "new.bin"));
}

TEST_F(RealFileSystem, FailuresCarryThePlatformsCode) {
    const std::string source = dir.Write("in.txt", "x");
    dir.Write("blocker", "a file where a directory is expected");
    EXPECT_FALSE(files->CopyOver(source, Path("blocker" + S + "x.txt")));
    EXPECT_NE(files->LastError(), 0u);
    EXPECT_FALSE(files->CopyOver(Path("missing.txt"), Path("x.txt")));
    EXPECT_EQ(files->LastError(), 2u);  // ENOENT and ERROR_FILE_NOT_FOUND
    dir.Write("d" + S + "keep.txt", "");
    EXPECT_FALSE(files->CopyOver(source, Path("d")));
    EXPECT_FALSE(files->RemoveEmptyDirectory(Path("d")));
    EXPECT_FALSE(files->MakeDirectory(Path("d")));
    EXPECT_FALSE(files->RemoveFile(Path("missing.txt")));
    EXPECT_EQ(DirectoryListing(dir.Path()), (std::vector<std::string>{"blocker", "d", "in.txt"}));
}

TEST_F(RealFileSystem, MoveReplacesAnExistingFile) {
    const std::string source = dir.Write("new.txt", "new");
    dir.Write("app.txt", "old");
    ASSERT_TRUE(files->MoveOver(source, Path("app.txt")));
    EXPECT_EQ(dir.Read("app.txt"), "new");
    EXPECT_FALSE(dir.Contains("new.txt"));
}

TEST_F(RealFileSystem, DirectoriesAndFilesComeAndGo) {
    ASSERT_TRUE(files->MakeDirectory(Path("d")));
    ASSERT_TRUE(files->WriteWholeFile(Path("d" + S + "f.txt"), "abc", 3));
    EXPECT_EQ(dir.Read("d" + S + "f.txt"), "abc");
    auto input = files->OpenForReading(Path("d" + S + "f.txt"));
    ASSERT_TRUE(input);
    char buffer[8] = {};
    EXPECT_EQ(input->Size(), 3u);
    EXPECT_EQ(input->ReadAt(1, buffer, sizeof buffer), 2u);
    EXPECT_EQ(std::string(buffer, 2), "bc");
    input.reset();
    ASSERT_TRUE(files->RemoveFile(Path("d" + S + "f.txt")));
    ASSERT_TRUE(files->RemoveEmptyDirectory(Path("d")));
    EXPECT_FALSE(files->OpenForReading(Path("d")));
    EXPECT_TRUE(DirectoryListing(dir.Path()).empty());
}

TEST_F(RealFileSystem, RealPathGivesOneTextForEverySpellingOfAPlace) {
    dir.Write("a" + S + "b" + S + "f.txt", "");
    const std::string b = files->RealPath(Path("a" + S + "b"));
    ASSERT_FALSE(b.empty());
    EXPECT_NE(b.back(), kPathSeparator);
    const struct {
        std::string spelling, expected;
    } rows[] = {
        {Path("a" + S + "." + S + "b"), b},
        {Path("a" + S + "b" + S + ".." + S + "b" + S), b},
        {Path("a" + S + "b" + S + "f.txt"), b + S + "f.txt"},
        // Parts that do not exist follow as written, with ".." applied.
        {Path("a" + S + "b" + S + "new" + S + "deeper"), b + S + "new" + S + "deeper"},
        {Path("a" + S + "b" + S + "new" + S + ".." + S + "other"), b + S + "other"},
    };
    for (const auto& row : rows) EXPECT_EQ(files->RealPath(row.spelling), row.expected) << row.spelling;
}

TEST_F(RealFileSystem, RealPathOfARootIsTheRoot) {
    const std::string root = files->RealPath(Path(""));
    std::string up = Path("");
    for (int i = 0; i < 40; ++i) up += ".." + S;
    const std::string top = files->RealPath(up);
#ifdef _WIN32
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top.substr(1), ":\\");
    EXPECT_EQ(files->RealPath(top.substr(0, 2) + "\\..\\.."), top);
    EXPECT_EQ(files->RealPath(top.substr(0, 2) + "/"), top);
#else
    EXPECT_EQ(top, "/");
    EXPECT_EQ(files->RealPath("/.."), "/");
    EXPECT_EQ(files->RealPath("//."), "/");
#endif
    EXPECT_EQ(root.compare(0, top.size(), top), 0);
}

#ifndef _WIN32
TEST_F(RealFileSystem, RealPathFollowsLinksInEveryPart) {
    dir.Write("real" + S + "f.txt", "");
    std::filesystem::create_directory_symlink(Path("real"), Path("link"));
    std::filesystem::create_directory_symlink("/", Path("to-root"));
    const std::string real = files->RealPath(Path("real"));
    EXPECT_EQ(files->RealPath(Path("link")), real);
    EXPECT_EQ(files->RealPath(Path("link/f.txt")), real + "/f.txt");
    EXPECT_EQ(files->RealPath(Path("to-root/.")), "/");
    EXPECT_EQ(files->RealPath(Path("to-root")), "/");
}

TEST_F(RealFileSystem, AnUnreadableDirectoryIsAFailedSearchNotAnEmptyOne) {
    // A file where the directory would be holds no match; a loop of links cannot be read,
    // by root neither.
    dir.Write("plain", "");
    EXPECT_EQ(files->Find(Path("plain/*.*")).error, 0u);
    EXPECT_EQ(files->Find(Path("missing/*.*")).error, 0u);
    std::filesystem::create_directory_symlink(Path("loop"), Path("loop"));
    const SearchResult looped = files->Find(Path("loop/*.*"));
    EXPECT_TRUE(looped.entries.empty());
    EXPECT_EQ(looped.error, static_cast<std::uint32_t>(ELOOP));
}
#endif

TEST_F(RealFileSystem, FreeSpaceIsKnownForAnExistingDirectory) {
    const std::optional<std::uint64_t> free = files->FreeSpace(dir.Path());
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0u);
}

}  // namespace
}  // namespace vormlift
