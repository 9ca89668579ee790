// Which Linux failures mean that a file is in use.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <memory>

#include "platform/file_in_use.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace vormlift {
namespace {

TEST(FileInUsePosix, OnlyBusyCodesMeanAFileInUse) {
    testing::TempDir dir;
    const std::string path = dir.Write("app.so", "x");
    struct Case {
        int code;
        bool inUse;
    } cases[] = {
        {ETXTBSY, true}, {EBUSY, true},   {EACCES, false}, {EPERM, false}, {ENOENT, false},
        {EROFS, false},  {ENOSPC, false}, {EISDIR, false}, {EXDEV, false}, {0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFileInUseError(static_cast<std::uint32_t>(c.code), path), c.inUse) << c.code;
    }
    EXPECT_TRUE(ProgramsUsingFile(path).empty());  // Linux names no holders
}

// A refused commit may be tried again: the retries of a file in use rely on it.
TEST(FileInUsePosix, ACommitRefusedOnceSucceedsWhenTriedAgain) {
    testing::TempDir dir;
    const std::string target = dir.Path() + "app.so";
    const std::unique_ptr<FileSystem> files = MakeFileSystem();
    auto out = files->CreateOutputFile(target);
    ASSERT_TRUE(out && out->Write("new", 3));
    ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);  // something took the name meanwhile
    EXPECT_FALSE(out->Commit());
    EXPECT_EQ(out->Error(), static_cast<std::uint32_t>(EISDIR));
    ASSERT_EQ(::rmdir(target.c_str()), 0);
    EXPECT_TRUE(out->Commit());
    out.reset();
    EXPECT_EQ(dir.Read("app.so"), "new");
    const auto entries = std::distance(std::filesystem::directory_iterator(dir.Path()), {});
    EXPECT_EQ(entries, 1);  // no temporary name left beside it
}

}  // namespace
}  // namespace vormlift
