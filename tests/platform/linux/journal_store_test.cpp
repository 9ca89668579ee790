// The journal store on Linux trusts only what is the user's alone, and never opens a link,
// FIFO or device for a journal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

#include "platform/journal_store.h"
#include "support/temp_dir.h"

namespace vormlift {
namespace {

constexpr uid_t kOtherUser = 65534;

// A file or folder of another user: only root can give one away; elsewhere the case is skipped.
bool GiveAway(const std::string& path) { return ::lchown(path.c_str(), kOtherUser, kOtherUser) == 0; }

// Identity, type and permission bits, size and owner of a path, compared before and after a store
// looks at it to show it left the path untouched.
struct Trace {
    ino_t inode;
    mode_t mode;
    off_t size;
    uid_t owner;
    bool operator==(const Trace& other) const {
        return inode == other.inode && mode == other.mode && size == other.size && owner == other.owner;
    }
};

Trace TraceOf(const std::string& path) {
    struct stat info {};
    // lstat describes a link itself rather than its target; a path that cannot be examined gives
    // an all-zero Trace, so a path missing both before and after still compares equal.
    if (::lstat(path.c_str(), &info) != 0) return {};
    return {info.st_ino, info.st_mode, info.st_size, info.st_uid};
}

// XDG_STATE_HOME for one test, as before afterwards.
class StateHome {
public:
    // m_had separates an unset variable from an empty one, so the destructor can restore exactly
    // the earlier state.
    explicit StateHome(const std::string& path) {
        const char* old = std::getenv("XDG_STATE_HOME");
        m_had = old != nullptr;
        if (m_had) m_old = old;
        ::setenv("XDG_STATE_HOME", path.c_str(), 1);
    }
    ~StateHome() {
        if (m_had) {
            ::setenv("XDG_STATE_HOME", m_old.c_str(), 1);
        } else {
            ::unsetenv("XDG_STATE_HOME");
        }
    }

private:
    bool m_had = false;
    std::string m_old;
};

TEST(JournalStorePosix, AJournalThatIsNotTheUsersAloneIsRefusedUnreadAndLeftAsItIs) {
    struct Case {
        const char* name;
        std::function<bool(const std::string& path, const testing::TempDir& dir)> make;  // false: skip
    };
    // Makes a file holding two bytes; O_EXCL fails if the path already exists, and fchmod sets the
    // exact mode after creation so the umask cannot strip group or other bits.
    const auto file = [](mode_t mode) {
        return [mode](const std::string& path, const testing::TempDir&) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            const bool made = fd >= 0 && ::write(fd, "J\n", 2) == 2 && ::fchmod(fd, mode) == 0;
            if (fd >= 0) ::close(fd);
            return made;
        };
    };
    const Case cases[] = {
        {"a link to /dev/zero", [](const std::string& path, const testing::TempDir&) {
             // Refused although the link itself is the user's; TraceOf compares the link, not
             // /dev/zero.
             return ::symlink("/dev/zero", path.c_str()) == 0;
         }},
        {"a link to a journal of the user's",
         [](const std::string& path, const testing::TempDir& dir) {
             const std::string target = dir.Write("real.journal", "J\n");
             // The target is a proper 0600 journal, so the refusal here rests on the path being a
             // link.
             return ::chmod(target.c_str(), 0600) == 0 && ::symlink(target.c_str(), path.c_str()) == 0;
         }},
        {"a FIFO", [](const std::string& path, const testing::TempDir&) { return ::mkfifo(path.c_str(), 0600) == 0; }},
        {"writable by the group", file(0620)},
        {"writable by others", file(0602)},
        {"longer than any journal",
         [&](const std::string& path, const testing::TempDir& dir) {
             // truncate extends the file to one byte past kJournalSizeLimit without writing the
             // data.
             return file(0600)(path, dir) && ::truncate(path.c_str(), kJournalSizeLimit + 1) == 0;
         }},
        {"of another user", [&](const std::string& path, const testing::TempDir& dir) {
             return file(0600)(path, dir) && GiveAway(path);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const std::string path = dir.Path() + "run.journal";
        if (!c.make(path, dir)) {
            // As root every case can be made, so failing to make one counts as a test failure.
            EXPECT_NE(::geteuid(), 0u) << "could not make it";
            continue;
        }
        const Trace before = TraceOf(path);
        const auto store = MakeJournalStore();
        EXPECT_FALSE(store->Hold(path));
        EXPECT_TRUE(store->Refused());
        // The refused path keeps its inode, mode, size and owner: not truncated, replaced or taken
        // over.
        EXPECT_EQ(TraceOf(path), before);
    }

    // The user's own, for contrast: held, and not refused.
    testing::TempDir dir;
    const std::string own = dir.Path() + "own.journal";
    ASSERT_TRUE(file(0600)(own, dir));
    const auto store = MakeJournalStore();
    EXPECT_TRUE(store->Hold(own));
    EXPECT_FALSE(store->Refused());
    // A missing journal is not held, yet Refused stays false: absence is not treated as a refusal.
    EXPECT_FALSE(store->Hold(dir.Path() + "missing.journal"));
    EXPECT_FALSE(store->Refused());
}

// The size is checked again when reading: Hold succeeds at two bytes, then the file grows past
// kJournalSizeLimit and ReadAll fails with EFBIG.
TEST(JournalStorePosix, AJournalThatGrowsBeyondAnyJournalIsNotReadWhole) {
    testing::TempDir dir;
    const std::string path = dir.Write("run.journal", "J\n");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const auto store = MakeJournalStore();
    auto held = store->Hold(path);
    ASSERT_TRUE(held);
    ASSERT_EQ(::truncate(path.c_str(), kJournalSizeLimit + 1), 0);
    std::string content;
    EXPECT_FALSE(held->ReadAll(content));
    EXPECT_EQ(held->Error(), static_cast<std::uint32_t>(EFBIG));
}

TEST(JournalStorePosix, AStateFolderThatIsNotTheUsersAloneIsRefusedAndNamed) {
    struct Case {
        const char* name;
        std::function<bool(const std::string& folder, const testing::TempDir& dir)> make;  // false: skip
        bool refused;
        int error;
    };
    // Makes the folder 0700, then chmod sets the exact mode under test regardless of the umask.
    const auto folder = [](mode_t mode) {
        return [mode](const std::string& path, const testing::TempDir&) {
            return ::mkdir(path.c_str(), 0700) == 0 && ::chmod(path.c_str(), mode) == 0;
        };
    };
    const Case cases[] = {
        {"writable by the group", folder(0770), true, EACCES},
        {"writable by others", folder(0703), true, EACCES},
        {"of another user (left by a run under sudo)",
         [&](const std::string& path, const testing::TempDir& dir) {
             return folder(0700)(path, dir) && GiveAway(path);
         },
         true, EACCES},
        {"a link to a folder of the user's",
         [](const std::string& path, const testing::TempDir& dir) {
             const std::string target = dir.Path() + "elsewhere";
             // A link is refused even when its target is a private folder of the user's, with
             // ENOTDIR.
             return ::mkdir(target.c_str(), 0700) == 0 && ::symlink(target.c_str(), path.c_str()) == 0;
         },
         true, ENOTDIR},
        {"a file", [](const std::string& path, const testing::TempDir& dir) {
             // dir.Path() ends with '/', so this writes a file exactly at home + "/vormlift".
             dir.Write("state/vormlift", "");
             return true;
         },
         true, ENOTDIR},
        {"not made by root in another user's folder (a run under sudo with the user's home)",
         [](const std::string&, const testing::TempDir& dir) {
             // Runs only as root: the state home goes to another user and vormlift does not exist
             // yet; the store reports EACCES without refusing, and the unchanged all-zero Trace
             // shows it made nothing.
             return ::geteuid() == 0 && GiveAway(dir.Path() + "state");
         },
         false, EACCES},
        {"a folder that cannot be made (the state home is a file)",
         [](const std::string&, const testing::TempDir& dir) {
             ::rmdir((dir.Path() + "state").c_str());
             // The state home becomes a plain file, so no folder can be made below it: ENOTDIR,
             // not refused.
             dir.Write("state", "");
             return true;
         },
         false, ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const std::string home = dir.Path() + "state";
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        const std::string path = home + "/vormlift";
        if (!c.make(path, dir)) {
            EXPECT_NE(::geteuid(), 0u) << "could not make it";
            continue;
        }
        const Trace before = TraceOf(path);
        // Set only after the case has been made and traced, and restored when the round ends.
        const StateHome state(home);
        const auto store = MakeJournalStore();
        EXPECT_EQ(store->Directory(), "");
        EXPECT_EQ(store->Refused(), c.refused);
        EXPECT_EQ(store->LastError(), static_cast<std::uint32_t>(c.error));
        // Even when no folder is usable, Location names where it would be, with a trailing slash.
        EXPECT_EQ(store->Location(), path + "/");
        EXPECT_EQ(TraceOf(path), before);
    }

    // Made where it is missing, private, and then used.
    testing::TempDir dir;
    // Neither state nor state/vormlift exists yet; the store makes both.
    const StateHome state(dir.Path() + "state");
    const auto store = MakeJournalStore();
    EXPECT_EQ(store->Directory(), dir.Path() + "state/vormlift/");
    EXPECT_EQ(store->Location(), store->Directory());
    // Masking with 07777 drops the file type bits and keeps permission, setuid, setgid and sticky
    // bits, so 0700 means nothing else is set.
    EXPECT_EQ(TraceOf(dir.Path() + "state/vormlift").mode & 07777, 0700u);
}

}  // namespace
}  // namespace vormlift
