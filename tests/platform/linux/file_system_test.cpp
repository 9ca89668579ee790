// What the Linux file system keeps when it copies, what it never opens, and what a killed
// writer leaves.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "platform/file_system.h"
#include "platform/platform_helpers.h"
#include "support/linux/special_files.h"
#include "support/temp_dir.h"

namespace vormlift {

namespace testing {

std::uint32_t ThisProcessId() { return static_cast<std::uint32_t>(::getpid()); }

// The child exits at once and is reaped, so the returned id belongs to a process that has ended.
std::uint32_t EndedProcessId() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return static_cast<std::uint32_t>(child);
}

// The parent, which outlives the test, serves as a running process other than this one.
std::uint32_t OtherRunningProcessId() { return static_cast<std::uint32_t>(::getppid()); }

std::string OtherFileSystemRoot() {
    struct stat shared, temporary;
    // "/dev/shm/" is returned only when it is writable and lies on another device than the
    // temporary directory; otherwise the result is empty and tests that need a move across file
    // systems skip that part.
    if (::stat("/dev/shm", &shared) != 0 || ::access("/dev/shm", W_OK) != 0 ||
        ::stat(std::filesystem::temp_directory_path().c_str(), &temporary) != 0 || shared.st_dev == temporary.st_dev)
        return std::string();
    return "/dev/shm/";
}

}  // namespace testing

namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// Names are sorted so the comparisons do not depend on directory order.
Texts Listing(const std::string& directory) {
    Texts names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PosixFileSystem, CopyKeepsPermissionBitsAndModificationTime) {
    testing::TempDir dir;
    const std::string source = dir.Write("tool.sh", "#!/bin/sh\n");
    ASSERT_EQ(::chmod(source.c_str(), 0751), 0);
    // The first time is the access time and the second the modification time, with nanoseconds so
    // the copy must keep full precision.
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
    // The copied link keeps its target text as written, relative, rather than pointing at the
    // resolved path.
    EXPECT_STREQ(buffer, "real.txt");
    // A link has no bytes of its own: a copy asked for a digest gives none, and names nothing.
    auto checked = files->StartCopy(dir.Path() + "link", dir.Path() + "checked", CopyDigest::kTake);
    checked->Prepare();
    EXPECT_FALSE(checked->Digest());
    checked.reset();
    EXPECT_FALSE(dir.Contains("checked"));

    // Find reports the link as a link, and removing it leaves the file it points to.
    const auto found = files->Find(dir.Path() + "link");
    ASSERT_EQ(found.entries.size(), 1u);
    EXPECT_TRUE(found.entries[0].isLink);
    EXPECT_TRUE(files->RemoveFile(dir.Path() + "link"));
    EXPECT_EQ(dir.Read("real.txt"), "real");
}

TEST(PosixFileSystem, FifosSocketsAndDevicesAreRefusedAtOnce) {
    testing::TempDir dir;
    const testing::SpecialFiles made(dir.Path());
    const std::string& fifo = made.fifo;
    const std::string& socketPath = made.socket;
    ASSERT_FALSE(fifo.empty());
    ASSERT_FALSE(socketPath.empty());
    std::vector<std::string> specials = {fifo, socketPath};
    const std::string device = dir.Path() + "null";
    // Creating a device node needs privilege, so the device joins the list only when mknod
    // succeeded.
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) specials.push_back(device);

    auto files = MakeFileSystem();
    for (const std::string& special : specials) {
        // Each call must come back at once and fail with EINVAL, the error checked right after it.
        EXPECT_FALSE(testing::ReturnsAtOnce(fifo, [&] { return files->OpenForReading(special) != nullptr; })) << special;
        EXPECT_EQ(files->LastError(), static_cast<std::uint32_t>(EINVAL)) << special;
        EXPECT_FALSE(testing::ReturnsAtOnce(fifo, [&] { return files->CopyOver(special, dir.Path() + "copy"); })) << special;
        EXPECT_EQ(files->LastError(), static_cast<std::uint32_t>(EINVAL)) << special;
        EXPECT_FALSE(testing::ReturnsAtOnce(fifo, [&] { return files->MoveOver(special, dir.Path() + "moved"); })) << special;
        EXPECT_EQ(files->LastError(), static_cast<std::uint32_t>(EINVAL)) << special;
    }
    Texts expected = {"special.fifo", "special.socket"};
    // The expected listing holds only the special files made above: nothing was copied or moved
    // beside them.
    if (specials.size() == 3) expected = {"null", "special.fifo", "special.socket"};
    EXPECT_EQ(Listing(dir.Path()), expected);  // nothing copied, nothing moved
}

// What a writer process is kept from doing, as on other file systems or older kernels.
enum class Without {
    kNothing,
    kUnnamedFiles,         // open with O_TMPFILE fails with EOPNOTSUPP
    kLinkingByDescriptor,  // linkat with AT_EMPTY_PATH fails with ENOENT (Linux before 6.10)
};

// Makes one flag of one system call fail with `error` in this process. BPF reads the low half
// of the argument (little-endian).
bool Refuse(long call, int argument, std::uint32_t flag, int error) {
    // Loads the call number and, if it is not `call`, jumps three instructions ahead to ALLOW.
    // Otherwise it loads the argument at 8 bytes per slot and, if `flag` is set, returns `error`;
    // if not, it skips one instruction to ALLOW.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * argument)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, flag, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // Without no_new_privs an unprivileged process may not install a filter. The filter stays for
    // the life of the process, which is why it is only installed in a forked child.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

bool Keep(Without what) {
    switch (what) {
    case Without::kNothing: return true;
    // O_TMPFILE includes the O_DIRECTORY bits, so those are masked off; otherwise every directory
    // open would be refused too.
    case Without::kUnnamedFiles: return Refuse(__NR_openat, 2, O_TMPFILE & ~O_DIRECTORY, EOPNOTSUPP);
    // The flags of linkat are its fifth argument, index 4.
    case Without::kLinkingByDescriptor: return Refuse(__NR_linkat, 4, AT_EMPTY_PATH, ENOENT);
    }
    // Reached only for a value outside the enumeration, which makes the child exit with 2.
    return false;
}

// Runs `write` in a child process with a file system of its own, kept from `what`; its exit
// code is 0 when `write` succeeded, 1 when it failed, 2 when the child could not be kept. With
// `killAfter`, the system kills the child (SIGXFSZ, no core) in the middle of the write that
// would take a file beyond that many bytes: killed midway at a known point, not by a race.
pid_t StartWriter(Without what, const std::function<bool(FileSystem&)>& write, off_t killAfter = 0) {
    // The filter and the limits below affect only the child, never the test process.
    const pid_t child = ::fork();
    if (child == 0) {
        if (!Keep(what)) ::_exit(2);
        const rlimit noCore = {0, 0};
        // Writing past RLIMIT_FSIZE raises SIGXFSZ, and a core limit of 0 keeps the killed child
        // from dumping a core.
        const rlimit fileSize = {static_cast<rlim_t>(killAfter), static_cast<rlim_t>(killAfter)};
        if (killAfter > 0 && (::setrlimit(RLIMIT_CORE, &noCore) != 0 || ::setrlimit(RLIMIT_FSIZE, &fileSize) != 0))
            ::_exit(2);
        // The file system is made after the restrictions, so every call it makes is subject to
        // them.
        auto files = MakeFileSystem();
        ::_exit(write(*files) ? 0 : 1);
    }
    return child;
}

TEST(PosixFileSystem, AWriterKilledMidwayLeavesNoFragmentAndItsLeftoversGoNextTime) {
    testing::TempDir dir;
    // kSize is 8 MiB, and the child is killed at kSize / 2, which is 64 blocks of 64 KiB; the
    // write that goes past them is the one that brings the kill.
    constexpr off_t kSize = 8 << 20;
    const std::string big(static_cast<std::size_t>(kSize), 'b');
    const std::string source = dir.Write("in/big.bin", big);
    const std::string other = testing::OtherFileSystemRoot();
    const std::string target = dir.Path() + "out/data.bin";

    // Unpacking writes in blocks, as the unzip does.
    const auto unpack = [&](FileSystem& files) {
        auto out = files.CreateOutputFile(target);
        const std::string block(1 << 16, 'u');
        for (off_t done = 0; out && done < kSize; done += static_cast<off_t>(block.size())) {
            if (!out->Write(block.data(), block.size())) return false;
        }
        return out && out->Commit();
    };
    const auto copy = [&](FileSystem& files) { return files.CopyOver(source, target); };
    // The file to move is named with this process's id, and the name stays empty when there is no
    // second file system.
    const std::string moving = other.empty() ? std::string() : other + "vormlift-test-" + std::to_string(::getpid());
    const auto move = [&](FileSystem& files) { return files.MoveOver(moving, target); };
    const struct {
        const char* name;
        std::function<bool(FileSystem&)> write;
        bool existing;
        Without without = Without::kNothing;
        bool moves = false;
    } rows[] = {
        {"unpack new", unpack, false},
        {"unpack over", unpack, true},
        {"unpack new without unnamed files", unpack, false, Without::kUnnamedFiles},
        {"copy new", copy, false},
        {"copy over", copy, true},
        {"copy new without unnamed files", copy, false, Without::kUnnamedFiles},
        {"move from another file system over", move, true, Without::kNothing, true},
    };
    for (const auto& row : rows) {
        if (row.moves && moving.empty()) continue;  // no second file system here
        // Each row starts from an empty "out", with "old" already there for the rows that write
        // over an existing file. The file to move is written again for each row, since a move may
        // consume it.
        fs::remove_all(dir.Path() + "out");
        fs::create_directories(dir.Path() + "out");
        if (row.existing) dir.Write("out/data.bin", "old");
        if (row.moves) std::ofstream(moving, std::ios::binary) << big;

        const pid_t child = StartWriter(row.without, row.write, kSize / 2);
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must die by the signal; an ordinary exit means the write finished or failed
        // before reaching the limit, and its code is shown.
        ASSERT_TRUE(WIFSIGNALED(status)) << row.name << ": exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGXFSZ) << row.name;

        // Under the final name: nothing, or the old content whole.
        EXPECT_EQ(dir.Contains("out/data.bin"), row.existing) << row.name;
        if (row.existing) {
            EXPECT_EQ(dir.Read("out/data.bin"), "old") << row.name;
        }
        // The next run that writes there removes what the killed one left.
        auto files = MakeFileSystem();
        // The listing after this write must hold no temporary name from the killed child.
        ASSERT_TRUE(files->WriteWholeFile(dir.Path() + "out/next.txt", "next", 4)) << row.name;
        const Texts expected = row.existing ? Texts{"data.bin", "next.txt"} : Texts{"next.txt"};
        EXPECT_EQ(Listing(dir.Path() + "out"), expected) << row.name;
        if (row.moves) {
            // A move killed midway leaves the source on the other file system whole.
            EXPECT_EQ(fs::file_size(moving), static_cast<std::uintmax_t>(kSize)) << row.name;  // the original whole
        }
    }
    if (!moving.empty()) fs::remove(moving);
}

TEST(PosixFileSystem, NewFilesTakeTheirNamesWithoutUnnamedFilesAndOnOlderKernels) {
    for (const Without without : {Without::kUnnamedFiles, Without::kLinkingByDescriptor}) {
        testing::TempDir dir;
        const std::string source = dir.Write("tool.sh", "#!/bin/sh\n");
        ASSERT_EQ(::chmod(source.c_str(), 0751), 0);
        const pid_t child = StartWriter(without, [&](FileSystem& files) {
            auto out = files.CreateOutputFile(dir.Path() + "unpacked.txt");
            // The chain stops at the first failure, so the child exits with 0 only when the
            // unpack, the copy and the whole-file write all succeeded.
            return out && out->Write("unpacked", 8) && out->SetTimesAndAttributes(1234567890, 0, true, 0640) &&
                   out->Commit() && files.CopyOver(source, dir.Path() + "copied.sh") &&
                   files.WriteWholeFile(dir.Path() + "written.txt", "written", 7);
        });
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << static_cast<int>(without);
        EXPECT_EQ(Listing(dir.Path()), (Texts{"copied.sh", "tool.sh", "unpacked.txt", "written.txt"}));
        EXPECT_EQ(dir.Read("unpacked.txt"), "unpacked");
        EXPECT_EQ(dir.Read("copied.sh"), "#!/bin/sh\n");
        EXPECT_EQ(dir.Read("written.txt"), "written");
        struct stat info;
        ASSERT_EQ(::stat((dir.Path() + "unpacked.txt").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_EQ(info.st_mtim.tv_sec, 1234567890);
        ASSERT_EQ(::stat((dir.Path() + "copied.sh").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0751u);
        ASSERT_EQ(::stat((dir.Path() + "written.txt").c_str(), &info), 0);
        // The umask can only be read by setting it, so it is put back at once. A whole-file write
        // gets 0666 minus the umask; with 022 that is 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask);
    }
}

}  // namespace
}  // namespace vormlift
