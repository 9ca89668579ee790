// The real job-file locks: one holder per file, whatever its name, and nobody else kept out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/file_lock.h"
#include "platform/path_style.h"
#include "support/temp_dir.h"

namespace vormlift {
namespace {

namespace fs = std::filesystem;
using Outcome = FileLocker::Outcome;

TEST(FileLocker, TheSameFileByAnyNameIsLockedOnceAndStaysOpenToEveryoneElse) {
    testing::TempDir dir;
    const auto locker = MakeFileLocker();
    const std::string job = dir.Write("Vormlift.xml", "<vormlift/>");
    const std::string other = dir.Write("other.xml", "<vormlift/>");
    const std::string link = dir.Path() + "link.xml";
    std::error_code error;
    fs::create_hard_link(fs::u8path(job), fs::u8path(link), error);
    ASSERT_FALSE(error) << error.message();

    std::unique_ptr<FileLock> first, second;
    ASSERT_EQ(locker->Lock(job, first), Outcome::kHeld);
    ASSERT_TRUE(first);
    for (const std::string& name : {job, link, dir.Path() + "." + kPathSeparator + "Vormlift.xml"}) {
        EXPECT_EQ(locker->Lock(name, second), Outcome::kBusy) << name;
        EXPECT_FALSE(second);
    }
    EXPECT_EQ(locker->Lock(other, second), Outcome::kHeld);
    second.reset();

    // The lock keeps out a second run only: the loader reads the file, an editor writes it,
    // and it can be renamed meanwhile.
    EXPECT_EQ(dir.Read("Vormlift.xml"), "<vormlift/>");
    std::ofstream(fs::u8path(job), std::ios::binary | std::ios::app) << "\n";
    EXPECT_EQ(dir.Read("link.xml"), "<vormlift/>\n");
    const std::string moved = dir.Path() + "moved.xml";
    fs::rename(fs::u8path(link), fs::u8path(moved), error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(locker->Lock(moved, second), Outcome::kBusy);

    first.reset();  // the run ends, however it ends
    EXPECT_EQ(locker->Lock(moved, second), Outcome::kHeld);
    EXPECT_TRUE(second);
}

TEST(FileLocker, WhatIsNoRegularFileIsNeverLocked) {
    testing::TempDir dir;
    const auto locker = MakeFileLocker();
    fs::create_directories(fs::u8path(dir.Path() + "folder.xml"));
    for (const std::string& name : {dir.Path() + "missing.xml", dir.Path() + "folder.xml"}) {
        std::unique_ptr<FileLock> lock;
        EXPECT_EQ(locker->Lock(name, lock), Outcome::kUnlockable) << name;
        EXPECT_FALSE(lock);
    }
}

}  // namespace
}  // namespace vormlift
