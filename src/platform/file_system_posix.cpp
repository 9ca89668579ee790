/*
 * Implements the FileSystem interface on Linux system calls, with PosixFileSystem as the object
 * that MakeFileSystem returns. A failed call stores its errno through Fail, and LastError reads it
 * back; a successful call leaves the stored code as it was. Writes that would replace an existing
 * file go to a temporary name beside the target, made by TemporaryBeside and mkstemp, and are
 * renamed over the target only once complete. A new file is written under its final name instead.
 * PosixOutputFile keeps this split until Commit, and its destructor removes whatever was written
 * if Commit never succeeded. Copies try block sharing first, then copy_file_range, then plain
 * reads and writes.
 */
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/file_system.h"
#include "platform/wildcard.h"

namespace vormlift {

namespace {

// Owns a file descriptor.
class Descriptor {
public:
    // The default of -1 means no descriptor; IsValid and Close treat any negative value as empty.
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // Closes the descriptor held now before taking the other's, and empties the other so only one
    // object ever closes it.
    Descriptor& operator=(Descriptor&& other) noexcept {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
        return *this;
    }
    int Get() const { return m_fd; }
    bool IsValid() const { return m_fd >= 0; }
    // Returns true when nothing was held or close succeeded. The descriptor is forgotten either
    // way, so a second Close returns true without calling close again.
    bool Close() {
        const bool ok = m_fd < 0 || ::close(m_fd) == 0;
        m_fd = -1;
        return ok;
    }

private:
    int m_fd;
};

// The size is taken once at open and not refreshed, even if the file changes later.
class PosixInputFile : public InputFile {
public:
    PosixInputFile(std::string path, int fd, std::uint64_t size) : m_path(std::move(path)), m_fd(fd), m_size(size) {}

    std::uint64_t Size() const override { return m_size; }

    // Loops until count bytes are read or end of file; a short result therefore means end of file.
    // For example, with a 10-byte file, offset 8 and count 4, pread gives 2 and then 0, so 2 is
    // returned. EINTR is retried, and any other error throws FileError with the path.
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got = ::pread(m_fd.Get(), static_cast<char*>(buffer) + done, count - done,
                                        static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw FileError(m_path, static_cast<std::uint32_t>(errno));
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

private:
    std::string m_path;
    Descriptor m_fd;
    std::uint64_t m_size;
};

// "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".", the current directory.
std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A name beside `path` for writing before the final rename. A name too long to carry the
// suffix is cut: the temporary name must fit where the final one fits.
std::string TemporaryBeside(const std::string& path) {
    // The suffix is 16 characters and ends in the six X that mkstemp replaces. A 250-character
    // name gives 1+250+16 = 267 > 255, so it is cut to 255-1-16 = 238, and the hidden name is
    // again 255 characters long.
    constexpr std::size_t kLongestName = 255;  // NAME_MAX of the common file systems
    const std::string suffix = ".vormlift-XXXXXX";
    const auto slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (1 + name.size() + suffix.size() > kLongestName) name.resize(kLongestName - 1 - suffix.size());
    return directory + "." + name + suffix;
}

// The umask can only be read by setting it, so it is set to 0 and restored at once. The value is
// cached on the first call, so later umask changes are not seen.
mode_t CurrentUmask() {
    static const mode_t mask = [] {
        const mode_t old = ::umask(0);
        ::umask(old);
        return old;
    }();
    return mask;
}

constexpr mode_t kPermissionBits = 0777;  // never set-user-ID, set-group-ID or sticky

class PosixOutputFile : public OutputFile {
public:
    // `writtenPath` is the final path itself, or a temporary name beside it when `replaces`.
    // `mode` is the mode the written file has now; `plainMode` the one it is to have when
    // the caller gives no Unix mode.
    PosixOutputFile(std::string finalPath, std::string writtenPath, int fd, bool replaces, mode_t mode,
                    mode_t plainMode)
        : m_finalPath(std::move(finalPath)), m_writtenPath(std::move(writtenPath)), m_fd(fd), m_replaces(replaces),
          m_mode(mode), m_plainMode(plainMode) {}

    // An uncommitted file is removed. For a new file this is the final path itself; for a
    // replacement it is the temporary, which leaves the old file untouched.
    ~PosixOutputFile() override {
        if (m_committed) return;
        m_fd.Close();
        ::unlink(m_writtenPath.c_str());
    }

    // Retries after EINTR. A write that returns 0 is reported as ENOSPC, since it gives no errno.
    bool Write(const void* data, std::size_t size) override {
        for (std::size_t done = 0; done < size;) {
            const ssize_t written = ::write(m_fd.Get(), static_cast<const char*>(data) + done, size - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return Fail(written < 0 ? errno : ENOSPC);
            done += static_cast<std::size_t>(written);
        }
        return true;
    }

    bool SetTimesAndAttributes(std::int64_t modificationTime, std::uint32_t attributes, bool hasUnixMode,
                               std::uint32_t unixMode) override {
        // A caller's Unix mode is cut to the permission bits. Otherwise plainMode is used, and DOS
        // attribute bit 0x01 clears the write bits, so 0644 becomes 0444.
        mode_t mode = hasUnixMode ? static_cast<mode_t>(unixMode) & kPermissionBits : m_plainMode;
        if (!hasUnixMode && (attributes & 0x01)) mode &= ~static_cast<mode_t>(0222);  // DOS read-only
        SetMode(mode);  // a refusal is ignored
        // The access time is set to now; the modification time is whole seconds from
        // modificationTime with zero nanoseconds.
        const timespec times[2] = {{0, UTIME_NOW}, {static_cast<time_t>(modificationTime), 0}};
        return ::futimens(m_fd.Get(), times) == 0 || Fail(errno);
    }

    bool Commit() override {
        // A replacement starts at 0600 from mkstemp. If SetTimesAndAttributes never ran, this
        // gives it the old file's bits. For a new file the two modes are equal, so nothing
        // happens.
        if (m_mode != m_plainMode && !m_stamped) SetMode(m_plainMode);
        // A close error fails the commit before the rename, so a bad file never replaces the old
        // one. m_committed stays false, so the destructor unlinks the written file.
        if (!m_fd.Close()) return Fail(errno);
        if (m_replaces && ::rename(m_writtenPath.c_str(), m_finalPath.c_str()) != 0) return Fail(errno);
        m_committed = true;
        return true;
    }

    std::uint32_t Error() const override { return m_error; }

private:
    bool Fail(int error) {
        m_error = static_cast<std::uint32_t>(error);
        return false;
    }

    // Marks the file as stamped even when fchmod is refused, so Commit does not try again. m_mode
    // changes only on success.
    void SetMode(mode_t mode) {
        m_stamped = true;
        if (mode != m_mode && ::fchmod(m_fd.Get(), mode) == 0) m_mode = mode;
    }

    std::string m_finalPath;
    std::string m_writtenPath;
    Descriptor m_fd;
    bool m_replaces;
    mode_t m_mode;
    mode_t m_plainMode;
    bool m_stamped = false;
    bool m_committed = false;
    std::uint32_t m_error = 0;
};

// Returns true once size bytes are copied or the source ends early. Files of at least 65536 bytes
// first try FICLONE. copy_file_range, given null offsets, advances both file offsets. After any of
// the listed errors it is dropped for the rest of this copy, and the read/write loop continues
// from those offsets.
bool CopyData(int in, int out, off_t size) {
    // Large files share their blocks where the file system can; small ones are not worth the call.
    if (size >= (off_t{1} << 16) && ::ioctl(out, FICLONE, in) == 0) return true;
    off_t left = size;
    bool fastPath = true;
    while (left > 0) {
        ssize_t copied = -1;
        if (fastPath) {
            copied = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(left), 0);
            if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                fastPath = false;
                continue;
            }
        } else {
            // A 64 KiB buffer on the stack, refilled on each pass.
            char buffer[1 << 16];
            const ssize_t got = ::read(in, buffer, sizeof buffer);
            if (got > 0) {
                for (ssize_t done = 0; done < got;) {
                    const ssize_t written = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
                    if (written < 0 && errno == EINTR) continue;
                    if (written <= 0) return false;
                    done += written;
                }
            }
            // read's result goes through the shared EINTR, error and end checks below, like a
            // copy_file_range result.
            copied = got;
        }
        if (copied < 0 && errno == EINTR) continue;
        if (copied < 0) return false;
        if (copied == 0) break;  // the file shrank meanwhile
        left -= copied;
    }
    return true;
}

class PosixFileSystem : public FileSystem {
public:
    // An empty pattern, or one ending in '/', gives no entries and no error. root keeps the
    // directory part with its trailing slash, so root plus a name forms the entry's path. A
    // pattern without wildcards is a single lstat: a missing file yields no entry, and
    // result.error stays 0.
    SearchResult Find(const std::string& pattern) override {
        SearchResult result;
        if (pattern.empty() || pattern.back() == '/') return result;
        const auto slash = pattern.rfind('/');
        const std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
        result.root = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);

        if (!HasWildcards(name)) {
            FoundEntry entry{name};
            if (Describe(pattern, entry)) result.entries.push_back(entry);
            return result;
        }
        // Lists the same directory that root names, or "." for a bare name.
        DIR* dir = ::opendir(DirectoryOf(pattern).c_str());
        if (dir == nullptr) {
            // A directory that is not there holds no match; one that cannot be read is a failure.
            if (errno != ENOENT && errno != ENOTDIR) result.error = static_cast<std::uint32_t>(errno);
            // Records errno even for ENOENT and ENOTDIR, so LastError is set while result.error
            // stays 0.
            Fail();
            return result;
        }
        for (;;) {
            // readdir returns null both at the end and on error; only a nonzero errno tells them
            // apart.
            errno = 0;
            const dirent* found = ::readdir(dir);
            if (found == nullptr) {
                if (errno != 0) result.error = static_cast<std::uint32_t>(errno);
                break;
            }
            FoundEntry entry{found->d_name};
            // An entry removed between readdir and lstat fails Describe and is left out.
            if (MatchesWildcard(name, entry.name) && Describe(result.root + entry.name, entry))
                result.entries.push_back(entry);
        }
        ::closedir(dir);
        std::sort(result.entries.begin(), result.entries.end(),
                  [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
        return result;
    }

    // Uses lstat so that a link is copied as a link. A regular copy gets the source's permission
    // bits and its access and modification times.
    bool CopyOver(const std::string& from, const std::string& to) override {
        struct stat source;
        if (::lstat(from.c_str(), &source) != 0) return Fail();
        if (S_ISDIR(source.st_mode)) return Fail(EISDIR);
        if (S_ISLNK(source.st_mode)) return CopyLink(from, to);

        Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
        if (!in.IsValid()) return Fail();
        // A new file is written under its final name; an existing one is replaced by a rename
        // once the copy is complete, so it is never left half written.
        std::string written = to;
        // The file stays 0600 while it is filled, and is set to the source's bits afterwards.
        Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!out.IsValid()) {
            if (errno != EEXIST) return Fail();
            // access checks against the real user and group IDs.
            if (::access(to.c_str(), W_OK) != 0) return Fail();  // refused as the platform's own copy would
            written = TemporaryBeside(to);
            // mkstemp writes the random name into `written` in place and creates the file with
            // mode 0600.
            out = Descriptor(::mkstemp(written.data()));
            if (!out.IsValid()) return Fail();
        }
        const timespec times[2] = {source.st_atim, source.st_mtim};
        bool ok = CopyData(in.Get(), out.Get(), source.st_size) &&
                  ::fchmod(out.Get(), source.st_mode & 0777) == 0 && ::futimens(out.Get(), times) == 0;
        // Fail comes straight after the failing step, so it records that step's errno before Close
        // or unlink can change it.
        if (!ok) Fail();
        // A close error counts only when nothing failed before, so the first error is the one
        // kept.
        if (!out.Close() && ok) ok = Fail();
        if (ok && written != to && ::rename(written.c_str(), to.c_str()) != 0) ok = Fail();
        // Removes what was written: the temporary, or the new file under its final name when there
        // was no existing file.
        if (!ok) ::unlink(written.c_str());
        return ok;
    }

    // rename replaces `to` in one step on the same file system. Across file systems a directory is
    // refused with EXDEV. A file or link is copied and then removed; if the removal fails, both
    // copies remain and false is returned.
    bool MoveOver(const std::string& from, const std::string& to) override {
        if (::rename(from.c_str(), to.c_str()) == 0) return true;
        if (errno != EXDEV) return Fail();
        // Another file system: copy, then remove the original.
        struct stat source;
        if (::lstat(from.c_str(), &source) != 0) return Fail();
        if (S_ISDIR(source.st_mode)) return Fail(EXDEV);
        return CopyOver(from, to) && RemoveFile(from);
    }

    bool RemoveFile(const std::string& path) override { return ::unlink(path.c_str()) == 0 || Fail(); }

    bool MakeDirectory(const std::string& path) override { return ::mkdir(path.c_str(), 0777) == 0 || Fail(); }

    bool RemoveEmptyDirectory(const std::string& path) override { return ::rmdir(path.c_str()) == 0 || Fail(); }

    bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) override {
        // Written beside the target and renamed over it only when complete, so an existing
        // file is never left half written.
        std::string temporary = TemporaryBeside(path);
        Descriptor out(::mkstemp(temporary.data()));
        if (!out.IsValid()) return Fail();
        // Reads the umask the same way CurrentUmask does, but without caching it. With umask 022
        // the file gets 0644, the mode an ordinary create would give.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        bool ok = ::fchmod(out.Get(), 0666 & ~mask) == 0;
        for (std::size_t done = 0; ok && done < size;) {
            const ssize_t written = ::write(out.Get(), static_cast<const char*>(data) + done, size - done);
            if (written < 0 && errno == EINTR) continue;
            ok = written > 0;
            if (ok) done += static_cast<std::size_t>(written);
        }
        if (!ok) Fail();
        if (!out.Close() && ok) ok = Fail();
        if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) ok = Fail();
        if (!ok) ::unlink(temporary.c_str());
        return ok;
    }

    // open applies the umask to 0666, and newMode records the result. An existing entry is refused
    // if it is a directory, or if it is not a link and not writable. Otherwise a temporary made by
    // mkstemp is returned, to be renamed over the path at Commit.
    std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override {
        // A new file is written under its final name; O_EXCL never writes through a link.
        const mode_t newMode = 0666 & ~CurrentUmask();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return std::make_unique<PosixOutputFile>(path, path, fd, false, newMode, newMode);
        if (errno != EEXIST) {
            Fail();
            return nullptr;
        }
        struct stat existing;
        if (::lstat(path.c_str(), &existing) != 0) {
            Fail();
            return nullptr;
        }
        if (S_ISDIR(existing.st_mode)) {
            Fail(EISDIR);
            return nullptr;
        }
        // A read-only file is refused as writing it in place would be; a link is replaced
        // by the file, never written through.
        const bool isLink = S_ISLNK(existing.st_mode);
        // A link is not checked for write access, because the link is replaced rather than written
        // through.
        if (!isLink && ::access(path.c_str(), W_OK) != 0) {
            Fail();
            return nullptr;
        }
        std::string temporary = TemporaryBeside(path);
        const int replacement = ::mkstemp(temporary.data());
        if (replacement < 0) {
            Fail();
            return nullptr;
        }
        // The new content takes the old file's place: its owner and, unless the caller gives
        // a Unix mode, its permission bits, as writing the file in place would keep them.
        mode_t plainMode = newMode;
        // Only a regular file passes on its permission bits; any other kind, such as a link, gets
        // newMode.
        if (S_ISREG(existing.st_mode)) {
            plainMode = existing.st_mode & kPermissionBits;
            // The owner and group are changed only when they differ from the process's own. A
            // refusal is ignored, and the file stays owned by the process.
            if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
                [[maybe_unused]] const int refused = ::fchown(replacement, existing.st_uid, existing.st_gid);
            }
        }
        // 0600 is the mode mkstemp gave the temporary.
        return std::make_unique<PosixOutputFile>(path, temporary, replacement, true, 0600, plainMode);
    }

    std::unique_ptr<InputFile> OpenForReading(const std::string& path) override {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            Fail();
            return nullptr;
        }
        struct stat info;
        // fstat on the open descriptor, so the type and size belong to the file actually opened. A
        // directory opens with O_RDONLY, so it is refused here.
        if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
            Fail(S_ISDIR(info.st_mode) ? EISDIR : errno);
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<PosixInputFile>(path, fd, static_cast<std::uint64_t>(info.st_size));
    }

    // Canonicalizes paths whose last parts do not exist yet. With cwd /home/u and a missing "a",
    // "a/../b" is trimmed to /home/u, which realpath resolves. Then "a", ".." and "b" are applied
    // in order, giving /home/u/b.
    std::string RealPath(const std::string& path) override {
        if (path.empty()) {
            Fail(ENOENT);
            return std::string();
        }
        std::string absolute = path;
        if (path.front() != '/') {
            // getcwd fills a buffer of PATH_MAX bytes; c_str() then cuts the string at the
            // terminator.
            std::string current(PATH_MAX, '\0');
            if (::getcwd(current.data(), current.size()) == nullptr) {
                Fail();
                return std::string();
            }
            absolute = current.c_str() + std::string("/") + path;
        }
        // The longest prefix that exists is resolved by the system; below it nothing exists,
        // so no link can hide there and "." and ".." are applied as written.
        std::vector<std::string> rest;
        std::string prefix = absolute;
        for (;;) {
            if (char* resolved = ::realpath(prefix.c_str(), nullptr)) {
                std::string real = resolved;
                std::free(resolved);
                for (auto part = rest.rbegin(); part != rest.rend(); ++part) {
                    if (part->empty() || *part == ".") continue;
                    if (*part == "..") {
                        const auto slash = real.rfind('/');
                        // At slash 0 the "/" is kept, so ".." at the root stays at the root.
                        real.erase(slash == 0 ? 1 : slash);
                    } else {
                        // Avoids a double slash when the resolved prefix is "/".
                        if (real.back() != '/') real += '/';
                        real += *part;
                    }
                }
                return real;
            }
            // A part that is missing, or a file where a directory would have to be.
            if ((errno != ENOENT && errno != ENOTDIR) || prefix == "/") {
                Fail();
                return std::string();
            }
            const auto slash = prefix.rfind('/');
            rest.push_back(prefix.substr(slash + 1));
            // A trailing slash leaves an empty part, which is skipped when the parts are applied.
            prefix.erase(slash == 0 ? 1 : slash);
        }
    }

    std::optional<std::uint64_t> FreeSpace(const std::string& directory) override {
        struct statvfs volume;
        if (::statvfs(directory.c_str(), &volume) != 0) {
            Fail();
            return std::nullopt;
        }
        // f_bavail counts the blocks open to unprivileged users, in units of f_frsize bytes.
        return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
    }

    // Uses TMPDIR when it is set and not empty, otherwise /tmp. The result always ends with '/'.
    std::string TemporaryDirectory() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string directory = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
        if (directory.back() != '/') directory += '/';
        return directory;
    }

    // A plain field, not atomic. Successful calls do not clear it, so it holds the code of the
    // last failure.
    std::uint32_t LastError() const override { return m_lastError; }

private:
    // Records `error` (by default errno) as the last error; returns false for use in expressions.
    bool Fail(int error = errno) {
        m_lastError = static_cast<std::uint32_t>(error);
        return false;
    }

    // isLink comes from lstat. A link counts as a directory when its target, followed by stat, is
    // one; a dangling link is a link that is not a directory.
    bool Describe(const std::string& path, FoundEntry& entry) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0) return Fail();
        entry.isLink = S_ISLNK(info.st_mode);
        entry.isDirectory = S_ISDIR(info.st_mode) ||
                            (entry.isLink && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
        return true;
    }

    // Copies the link's target text, not the file it points to. readlink does not add a
    // terminator, so the string is cut to the returned length.
    bool CopyLink(const std::string& from, const std::string& to) {
        std::string temporary = TemporaryBeside(to);
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
        if (length < 0) return Fail();
        target.resize(static_cast<std::size_t>(length));
        // mkstemp reserves a free name; the link takes it over.
        Descriptor reserved(::mkstemp(temporary.data()));
        if (!reserved.IsValid()) return Fail();
        reserved.Close();
        // The final rename replaces `to` in one step. On failure the temporary name is removed.
        bool ok = ::unlink(temporary.c_str()) == 0 && ::symlink(target.c_str(), temporary.c_str()) == 0 &&
                  ::rename(temporary.c_str(), to.c_str()) == 0;
        if (!ok) {
            Fail();
            ::unlink(temporary.c_str());
        }
        return ok;
    }

    std::uint32_t m_lastError = 0;
};

}  // namespace

// Each call returns a new PosixFileSystem with its own last error.
std::unique_ptr<FileSystem> MakeFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace vormlift
