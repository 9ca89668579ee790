// The unzip action on Linux: permission bits, owners, links, read-only files, and names that
// are ordinary on Linux.

#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/file_system.h"
#include "support/temp_dir.h"
#include "unzip/action_fixtures.h"
#include "unzip/disk_listing.h"
#include "unzip/dos_date_time.h"
#include "unzip/unzip_action.h"

namespace vormlift {
namespace {

using namespace testing;
using Texts = std::vector<std::string>;

constexpr uid_t kNobody = 65534;

// Sets the umask for one test, so that the modes of files made without a Unix mode are known.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// A volume of 1 MiB of its own for one test: a tmpfs, which only root may mount (CI runs as
// root); unmounted again at the end.
class SmallVolume {
public:
    explicit SmallVolume(std::string path) : m_path(std::move(path)) {
        std::filesystem::create_directories(m_path);
        m_mounted = ::mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") == 0;
        m_error = m_mounted ? 0 : errno;
    }
    ~SmallVolume() {
        if (m_mounted) ::umount2(m_path.c_str(), MNT_DETACH);
    }
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Path() const { return m_path; }
    int Error() const { return m_error; }

private:
    std::string m_path;
    bool m_mounted = false;
    int m_error = 0;
};

class UnzipOnLinux : public ::testing::Test {
protected:
    UnzipOnLinux() {
        std::filesystem::create_directories(Out());
        // Others may work here too: some tests unpack as an unprivileged user.
        ::chmod(dir.Path().c_str(), 0777);
        ::chmod(Out().c_str(), 0777);
    }

    std::string Out() const { return dir.Path() + "out"; }
    std::string InOut(const std::string& name) const { return Out() + "/" + name; }
    // The fixture, copied where any user may read it.
    std::string Archive(const std::string& fixture) {
        const std::string copy = dir.Path() + "archive.zip";
        std::filesystem::copy_file(FixturePath(fixture), copy, std::filesystem::copy_options::overwrite_existing);
        ::chmod(copy.c_str(), 0644);
        return copy;
    }
    bool Unzip(const std::string& fixture) { return UnzipArchive(*files, Archive(fixture), Out()); }

    // Unpacks as a user without privileges (root may write read-only files): in a child
    // process that gives up root when it has it. 0 for success, 1 for failure.
    int UnzipUnprivileged(const std::string& fixture) {
        const std::string archive = Archive(fixture);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                                     ::setresuid(kNobody, kNobody, kNobody) != 0)) {
                ::_exit(3);
            }
            std::unique_ptr<FileSystem> own = MakeFileSystem();
            ::_exit(UnzipArchive(*own, archive, Out()) ? 0 : 1);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    testing::TempDir dir;
    std::unique_ptr<FileSystem> files = MakeFileSystem();
};

TEST_F(UnzipOnLinux, PermissionBitsFollowTheUnixModeOrTheDosReadOnlyBitLessTheUmask) {
    struct Case {
        const char* name;
        mode_t under022;
        mode_t under077;
    } cases[] = {
        {"rwxr-xr-x", 0755, 0700}, {"rw-r--r--", 0644, 0600}, {"rw-------", 0600, 0600},
        {"r--r--r--", 0444, 0400}, {"setuid", 0755, 0700},    {"setgid", 0750, 0700},  // never set-user-ID,
        {"sticky", 0755, 0700},    {"no-type-bits", 0640, 0600},                        // set-group-ID or sticky
        {"zero-mode", 0644, 0600},                                                        // no mode: the default
        {"link", 0644, 0600},                                        // a plain file, never a link
        {"dos-readonly", 0444, 0400},        {"dos-archive", 0644, 0600},
        {"dos-readonly-hidden", 0444, 0400}, {"unix-made-dos-bits", 0755, 0700},  // the Unix mode wins
        {"type-only", 0644, 0600},  // a file type without permission bits: the default
    };
    for (const mode_t umask : {mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(umask);
        std::filesystem::remove_all(Out());
        std::filesystem::create_directories(Out());
        // The file system reads the umask once, when it is made (the program does so at start-up).
        ScopedUmask mask(umask);
        const std::unique_ptr<FileSystem> own = MakeFileSystem();
        ASSERT_TRUE(UnzipArchive(*own, Archive("action/modes.zip"), Out()));
        int index = 0;
        for (const auto& c : cases) {
            const struct stat info = StatOf(InOut(c.name));
            EXPECT_TRUE(S_ISREG(info.st_mode)) << c.name;
            EXPECT_EQ(info.st_mode & 07777, umask == 022 ? c.under022 : c.under077) << c.name;
            EXPECT_EQ(info.st_mtime, DosDateTimeToLocalTime(DosStamp(2010 + index, 1 + index % 12, 1 + index, index,
                                                                     2 * index, 2 * index)))
                << c.name;
            ++index;
        }
        EXPECT_EQ(dir.Read("out/link"), "target");
    }
}

TEST_F(UnzipOnLinux, ReplacedFileKeepsItsPermissionsAndOwnerUnlessTheEntryHasAMode) {
    ScopedUmask mask(022);
    dir.Write("out/dos-archive", "old");
    dir.Write("out/rw-r--r--", "old");
    dir.Write("out/dos-readonly", "old");
    ::chmod(InOut("dos-archive").c_str(), 0750);
    ::chmod(InOut("dos-readonly").c_str(), 0664);
    ::chmod(InOut("rw-r--r--").c_str(), 0700);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(InOut("dos-archive").c_str(), kNobody, kNobody), 0);
    }
    ASSERT_TRUE(Unzip("action/modes.zip"));
    EXPECT_EQ(dir.Read("out/dos-archive"), "dos-archive");
    EXPECT_EQ(StatOf(InOut("dos-archive")).st_mode & 07777, 0750u);  // as writing in place would keep them
    EXPECT_EQ(StatOf(InOut("rw-r--r--")).st_mode & 07777, 0644u);    // the entry's own mode
    EXPECT_EQ(StatOf(InOut("dos-readonly")).st_mode & 07777, 0444u); // the old bits, read-only
    EXPECT_EQ(dir.Read("out/dos-readonly"), "dos-readonly");
    if (root) {
        EXPECT_EQ(StatOf(InOut("dos-archive")).st_uid, kNobody);
        EXPECT_EQ(StatOf(InOut("dos-readonly-hidden")).st_uid, 0u);  // a new file is the unpacker's
    }
}

TEST_F(UnzipOnLinux, ReadOnlyFileFailsTheActionAtItsEntry) {
    // tree.zip over a read-only docs/readme.txt: docs stays, the entries after it are not made.
    dir.Write("out/docs/readme.txt", "old text");
    ::chmod(InOut("docs").c_str(), 0777);
    ::chmod(InOut("docs/readme.txt").c_str(), 0444);
    ASSERT_EQ(UnzipUnprivileged("action/tree.zip"), 1);
    EXPECT_EQ(TreeListing(Out()), (Texts{"docs/", "docs/readme.txt"}));
    EXPECT_EQ(dir.Read("out/docs/readme.txt"), "old text");
}

TEST_F(UnzipOnLinux, SecondRunFailsAtTheFirstFileTheFirstMadeReadOnly) {
    ASSERT_EQ(UnzipUnprivileged("action/modes.zip"), 0);
    const Texts names = {"rwxr-xr-x", "rw-r--r--", "rw-------", "r--r--r--", "setuid"};
    for (const auto& name : names) dir.Write("out/" + name, "changed");
    ASSERT_EQ(UnzipUnprivileged("action/modes.zip"), 1);
    // Entries before r--r--r-- were unpacked again; it and those after it were not.
    EXPECT_EQ(dir.Read("out/rw-------"), "rw-------");
    EXPECT_EQ(dir.Read("out/r--r--r--"), "changed");
    EXPECT_EQ(dir.Read("out/setuid"), "changed");
}

TEST_F(UnzipOnLinux, ExistingLinkIsReplacedNeverWrittenThrough) {
    dir.Write("victim.txt", "victim");
    ASSERT_EQ(::symlink("../victim.txt", InOut("top.txt").c_str()), 0);
    ASSERT_TRUE(Unzip("action/tree.zip"));
    EXPECT_TRUE(S_ISREG(StatOf(InOut("top.txt")).st_mode));
    EXPECT_EQ(dir.Read("out/top.txt"), "x");
    EXPECT_EQ(dir.Read("victim.txt"), "victim");
}

TEST_F(UnzipOnLinux, BackslashesSeparateNamesAndDotsAreOrdinaryCharacters) {
    ASSERT_TRUE(Unzip("action/backslash_names.zip"));
    EXPECT_EQ(TreeListing(Out()), (Texts{"...", "a/", "a/b.txt", "dot.txt", "x..y"}));
    EXPECT_EQ(dir.Read("out/a/b.txt"), "one file");
}

TEST_F(UnzipOnLinux, ArchiveLargerThanTheFreeSpaceWritesNothing) {
    const SmallVolume volume(dir.Path() + "small");
    if (!volume.Mounted()) GTEST_SKIP() << "no tmpfs of our own: " << std::strerror(volume.Error());
    // large.zip declares 5,000,000 bytes, tree.zip 205,001.
    EXPECT_FALSE(UnzipArchive(*files, Archive("action/large.zip"), volume.Path()));
    EXPECT_EQ(TreeListing(volume.Path()), Texts{});
    EXPECT_TRUE(UnzipArchive(*files, Archive("action/tree.zip"), volume.Path()));
    EXPECT_EQ(TreeListing(volume.Path()), PathsOf(TreeFiles()));
}

TEST_F(UnzipOnLinux, LongestNameCanBeReplaced) {
    const std::string name(255, 'n');
    dir.Write("out/" + name, "old");
    ASSERT_TRUE(Unzip("action/long_name.zip"));
    EXPECT_EQ(dir.Read("out/" + name), "long");
    EXPECT_EQ(TreeListing(Out()), Texts{name});
}

}  // namespace
}  // namespace vormlift
