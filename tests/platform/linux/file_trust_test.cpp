// Who may change a file: its mode and owner.
#include "platform/file_trust.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/temp_dir.h"

namespace vormlift {
namespace {

// Write bits alone decide here: 0644 and 0400 are guarded, while a group write bit (0664) or an
// other write bit (0646) opens the file to others, as does an owner other than the process's user.
TEST(CheckFileTrust, GuardsOnlyFilesThatTheOwnerAloneMayChange) {
    const testing::TempDir folder;
    struct Case {
        const char* what;
        mode_t mode;
        uid_t owner;  // 0: this process's user
        FileTrust expected;
    } cases[] = {
        {"rw-r--r--", 0644, 0, FileTrust::kGuarded},
        {"r--------", 0400, 0, FileTrust::kGuarded},
        {"rw-rw-r--", 0664, 0, FileTrust::kOpenToOthers},
        {"rw-r--rw-", 0646, 0, FileTrust::kOpenToOthers},
        {"another user's", 0644, 65534, FileTrust::kOpenToOthers},
    };
    for (const auto& c : cases) {
        // Only root can give a file away.
        if (c.owner != 0 && ::geteuid() != 0) continue;
        const std::string path = folder.Write(c.what, "key");
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        if (c.owner != 0) {
            // A group of -1 leaves the group as it is, so only the owner changes.
            ASSERT_EQ(::chown(path.c_str(), c.owner, static_cast<gid_t>(-1)), 0) << c.what;
        }
        std::uint32_t error = 0;
        EXPECT_EQ(CheckFileTrust(path, error), c.expected) << c.what;
    }
    std::uint32_t error = 0;
    // A path that cannot be examined gets neither verdict: kUnknown, with the errno value, here
    // ENOENT, put in error.
    EXPECT_EQ(CheckFileTrust(folder.Path() + "/missing", error), FileTrust::kUnknown);
    EXPECT_EQ(error, static_cast<std::uint32_t>(ENOENT));
}

}  // namespace
}  // namespace vormlift
