// What the Linux file system keeps when it copies.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace vormlift {
namespace {

TEST(PosixFileSystem, CopyKeepsPermissionBitsAndModificationTime) {
    testing::TempDir dir;
    const std::string source = dir.Write("tool.sh", "#!/bin/sh\n");
    ASSERT_EQ(::chmod(source.c_str(), 0751), 0);
    const timespec times[2] = {{1000000000, 0}, {1234567890, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

    auto files = MakeFileSystem();
    ASSERT_TRUE(files->CopyOver(source, dir.Path() + "copy.sh"));
    struct stat copied;
    ASSERT_EQ(::stat((dir.Path() + "copy.sh").c_str(), &copied), 0);
    EXPECT_EQ(copied.st_mode & 07777, 0751u);
    EXPECT_EQ(copied.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(copied.st_mtim.tv_nsec, 123456789);
}

TEST(PosixFileSystem, LinksAreCopiedAndMovedAsLinks) {
    testing::TempDir dir;
    const std::string target = dir.Write("real.txt", "real");
    ASSERT_EQ(::symlink("real.txt", (dir.Path() + "link").c_str()), 0);
    ASSERT_EQ(::symlink("/nonexistent/dangling", (dir.Path() + "dangling").c_str()), 0);
    auto files = MakeFileSystem();
    for (const char* name : {"link", "dangling"}) {
        ASSERT_TRUE(files->CopyOver(dir.Path() + name, dir.Path() + name + std::string(".copy"))) << name;
        char buffer[64] = {};
        ASSERT_GT(::readlink((dir.Path() + name + ".copy").c_str(), buffer, sizeof buffer - 1), 0) << name;
    }
    char buffer[64] = {};
    ::readlink((dir.Path() + "link.copy").c_str(), buffer, sizeof buffer - 1);
    EXPECT_STREQ(buffer, "real.txt");

    const auto found = files->Find(dir.Path() + "link");
    ASSERT_EQ(found.entries.size(), 1u);
    EXPECT_TRUE(found.entries[0].isLink);
    EXPECT_TRUE(files->RemoveFile(dir.Path() + "link"));
    EXPECT_EQ(dir.Read("real.txt"), "real");
}

}  // namespace
}  // namespace vormlift
