// The real file system of the platform, on a temporary directory.
#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
}  // namespace vormlift
