// Which Linux failures mean that a file is in use.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/file_in_use.h"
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

}  // namespace
}  // namespace vormlift
