#include "platform/linux/output_file.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "base/path.h"
#include "platform/temporary_name.h"

namespace vormlift::posix {

EntryIdentity IdentityOf(const struct stat& status) {
    EntryIdentity identity;
    identity.volume = static_cast<std::uint64_t>(status.st_dev);
    identity.index = static_cast<std::uint64_t>(status.st_ino);
    identity.isDirectory = S_ISDIR(status.st_mode);
    if (!identity.isDirectory) {
        identity.size = static_cast<std::uint64_t>(status.st_size);
        identity.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    }
    return identity;
}

std::string DirectoryOf(const std::string& path) {
    const std::string parent = ParentPath(path, '/');
    return parent.empty() ? "." : parent;
}

std::string TemporaryBeside(const std::string& path) {
    return BesidePath(path, TemporaryNameFor(LastPart(path, '/'), static_cast<std::uint32_t>(::getpid())), '/');
}

mode_t ReadUmask() {
    // The kernel shows it without changing it; umask() can only read it by setting it, which
    // would race with files that other threads create meanwhile.
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr) {
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        }
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask) & 0777;
    }
    const mode_t old = ::umask(0);
    ::umask(old);
    return old;
}

int ReplaceRefusal(const std::string& path, const struct stat& existing) {
    if (S_ISDIR(existing.st_mode)) return EISDIR;
    if (!S_ISREG(existing.st_mode)) return 0;
    // Read-only as on Windows: no write bit for anyone, whoever asks (root too).
    if ((existing.st_mode & 0222) == 0) return EACCES;
    if (::access(path.c_str(), W_OK) != 0) return errno;  // refused as writing it in place would be
    return 0;
}

namespace {

// Blocks this large are sent to the disk as soon as they are written.
constexpr std::size_t kWritebackBlock = 256 * 1024;

// Creates a new file beside `path` under a fresh temporary name and sets `temporary`;
// -1 with errno on failure.
int CreateBeside(const std::string& path, mode_t mode, std::string& temporary) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        temporary = TemporaryBeside(path);
        const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

WriteLedger::WriteLedger(std::function<bool(int)> sync, std::function<bool(int)> syncOne)
    : m_sync(std::move(sync)), m_syncOne(std::move(syncOne)) {}

std::uint64_t WriteLedger::NoteWritten() { return m_ended.fetch_add(1, std::memory_order_acq_rel) + 1; }

bool WriteLedger::MakeDurable(int fd, dev_t volume, std::uint64_t written) {
    if (written == 0) return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::uint64_t& begunAt = m_syncBegunAt[volume];
    if (written <= begunAt) return true;
    // Every write numbered up to this had ended when the sync began: it covers them all.
    const std::uint64_t before = m_ended.load(std::memory_order_acquire);
    if (m_sync(fd)) {
        begunAt = std::max(begunAt, before);
        return true;
    }
    return m_syncOne(fd);
}

WriteLedger& Writes() {
    static WriteLedger ledger([](int fd) { return ::syncfs(fd) == 0; }, [](int fd) { return ::fdatasync(fd) == 0; });
    return ledger;
}

bool CanNameUnnamedFiles() {
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

bool LinkUnnamed(int fd, const std::string& path) {
    static std::atomic<bool> emptyPathRefused{false};
    if (!emptyPathRefused.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno != ENOENT) return false;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
    emptyPathRefused.store(true, std::memory_order_relaxed);  // ENOENT meant the refusal
    return true;
}

PosixOutputFile::PosixOutputFile(std::string finalPath, std::string temporary, int fd, mode_t mode,
                                 mode_t plainMode, mode_t umask)
    : m_finalPath(std::move(finalPath)), m_temporary(std::move(temporary)), m_fd(fd), m_mode(mode),
      m_plainMode(plainMode), m_umask(umask) {}

PosixOutputFile::~PosixOutputFile() {
    if (m_committed) return;
    m_fd.Close();
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
}

bool PosixOutputFile::Write(const void* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t written = ::write(m_fd.Get(), static_cast<const char*>(data) + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return Fail(written < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(written);
    }
    // A large block goes to the disk at once, while the next is made: the sync before the file
    // takes its name then finds less to wait for. Small files are left to the one sync.
    if (size >= kWritebackBlock)
        ::sync_file_range(m_fd.Get(), static_cast<off_t>(m_size), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
    m_size += size;
    m_written = Writes().NoteWritten();
    return true;
}

bool PosixOutputFile::SetTimesAndAttributes(std::int64_t modificationTime, std::uint32_t attributes,
                                            bool hasUnixMode, std::uint32_t unixMode) {
    // An entry's own mode passes the umask, as a file made with that mode would.
    mode_t mode = hasUnixMode ? static_cast<mode_t>(unixMode) & kPermissionBits & ~m_umask : m_plainMode;
    if (!hasUnixMode && (attributes & 0x01)) mode &= ~static_cast<mode_t>(0222);  // DOS read-only
    SetMode(mode);  // a refusal is ignored
    const timespec times[2] = {{0, UTIME_NOW}, {static_cast<time_t>(modificationTime), 0}};
    return ::futimens(m_fd.Get(), times) == 0 || Fail(errno);
}

bool PosixOutputFile::CommitUnless(const std::function<int(const struct stat&)>& refuse) {
    if (m_mode != m_plainMode && !m_stamped) SetMode(m_plainMode);
    // The data reach the disk before the name does: else a power cut could leave the name on
    // an empty file, or the old file replaced by one.
    if (m_written != 0) {
        struct stat status;
        if (::fstat(m_fd.Get(), &status) != 0 || !Writes().MakeDurable(m_fd.Get(), status.st_dev, m_written))
            return Fail(errno);
    }
    m_written = 0;  // a Commit tried again finds the data durable (and the file perhaps closed)
    if (m_temporary.empty()) {
        if (!LinkUnnamedFile()) return false;
        if (m_temporary.empty()) {
            // Linked under its final name: a failed close may have lost data, so it goes again.
            if (!m_fd.Close()) {
                const int error = errno;
                ::unlink(m_finalPath.c_str());
                return Fail(error);
            }
            m_committed = true;
            return true;
        }
    }
    if (!m_fd.Close()) return Fail(errno);
    // Whatever took the final name meanwhile is replaced only as an existing file would be.
    struct stat existing;
    if (::lstat(m_finalPath.c_str(), &existing) == 0) {
        if (const int refusal = refuse ? refuse(existing) : 0) return Fail(refusal);
        if (const int refusal = ReplaceRefusal(m_finalPath, existing)) return Fail(refusal);
    } else if (errno != ENOENT) {
        return Fail(errno);
    }
    if (::rename(m_temporary.c_str(), m_finalPath.c_str()) != 0) return Fail(errno);
    m_committed = true;
    return true;
}

std::optional<EntryIdentity> PosixOutputFile::Identity() const {
    // Naming the file keeps its inode, size and times.
    struct stat status;
    if (!m_fd.IsValid() || ::fstat(m_fd.Get(), &status) != 0) return std::nullopt;
    return IdentityOf(status);
}

bool PosixOutputFile::Fail(int error) {
    m_error = static_cast<std::uint32_t>(error);
    return false;
}

void PosixOutputFile::SetMode(mode_t mode) {
    m_stamped = true;
    if (mode != m_mode && ::fchmod(m_fd.Get(), mode) == 0) m_mode = mode;
}

// Links the unnamed file under its final name. When something took that name meanwhile, the
// file is linked under a temporary name instead (kept in m_temporary) for Commit to rename it
// over that entry.
bool PosixOutputFile::LinkUnnamedFile() {
    if (LinkUnnamed(m_fd.Get(), m_finalPath)) return true;
    if (errno != EEXIST) return Fail(errno);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string temporary = TemporaryBeside(m_finalPath);
        if (LinkUnnamed(m_fd.Get(), temporary)) {
            m_temporary = temporary;
            return true;
        }
        if (errno != EEXIST) return Fail(errno);
    }
    return Fail(EEXIST);
}

std::unique_ptr<PosixOutputFile> StartOutputFile(const std::string& path, bool exists, mode_t mode,
                                                 mode_t plainMode, mode_t umask) {
    if (!exists && CanNameUnnamedFiles()) {
        // No one can open an unnamed file by name: it may have its final mode from the start.
        const int fd = ::open(DirectoryOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, plainMode);
        if (fd >= 0) return std::make_unique<PosixOutputFile>(path, "", fd, plainMode & ~umask, plainMode, umask);
        // Old kernels take O_TMPFILE for O_DIRECTORY; some file systems have no unnamed files.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return nullptr;
    }
    std::string temporary;
    const int fd = CreateBeside(path, mode, temporary);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixOutputFile>(path, temporary, fd, mode & ~umask, plainMode, umask);
}

}  // namespace vormlift::posix
