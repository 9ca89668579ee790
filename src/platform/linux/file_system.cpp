#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "base/path.h"
#include "platform/file_system.h"
#include "platform/linux/directory_survey.h"
#include "platform/linux/output_file.h"
#include "platform/linux/trailing_digest.h"
#include "platform/regular_file.h"
#include "platform/temporary_name.h"
#include "platform/wildcard.h"

namespace vormlift {

namespace {

using namespace posix;

bool IsSpecial(mode_t mode) { return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode); }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Copies the data of `in` (`size` bytes as seen) to `out`; `digest`, when given, hears after
// each piece how far `out` is written, so that it hashes behind the copy.
bool CopyData(int in, int out, off_t size, TrailingDigest* digest) {
    // Large files share their blocks where the file system can; small ones are not worth the call.
    if (size >= (off_t{1} << 16) && ::ioctl(out, FICLONE, in) == 0) return true;
    // Pieces the hash can follow; without one, the kernel takes all at once.
    const off_t piece = digest != nullptr ? off_t{8} << 20 : size;
    off_t left = size;
    bool fastPath = true;
    while (left > 0) {
        ssize_t copied = -1;
        if (fastPath) {
            copied = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(std::min(left, piece)), 0);
            if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                fastPath = false;
                continue;
            }
        } else {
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
            copied = got;
        }
        if (copied < 0 && errno == EINTR) continue;
        if (copied < 0) return false;
        if (copied == 0) break;  // the file shrank meanwhile
        left -= copied;
        if (digest != nullptr) {
            // The disk writes each piece back while the next is copied and hashed: the sync
            // before the copy takes its name then finds less to wait for.
            ::sync_file_range(out, size - left - copied, copied, SYNC_FILE_RANGE_WRITE);
            digest->WrittenUpTo(static_cast<std::uint64_t>(size - left));
        }
    }
    return true;
}

    // True when copying `from` over `to` would copy a file onto itself: the same file, through
// a hard link or a symbolic link on either side.
bool IsSameFile(const std::string& from, const struct stat& source, const std::string& to,
                       const struct stat& existing) {
    if (SameFile(source, existing)) return true;
    struct stat followedSource = source, followedTarget = existing;
    if (S_ISLNK(source.st_mode) && ::stat(from.c_str(), &followedSource) != 0) return false;
    if (S_ISLNK(existing.st_mode) && ::stat(to.c_str(), &followedTarget) != 0) return false;
    return SameFile(followedSource, followedTarget);
}


class PosixFileSystem : public FileSystem {
public:
    SearchResult Find(const std::string& pattern) override {
        SearchResult result;
        if (pattern.empty() || pattern.back() == '/') return result;
        const std::string name = LastPart(pattern, '/');
        result.root = pattern.substr(0, LastPartStart(pattern, '/'));

        if (!HasWildcards(name)) {
            FoundEntry entry{name};
            if (Describe(pattern, entry)) result.entries.push_back(entry);
            return result;
        }
        DIR* dir = ::opendir(DirectoryOf(pattern).c_str());
        if (dir == nullptr) {
            // A directory that is not there holds no match; one that cannot be read is a failure.
            if (errno != ENOENT && errno != ENOTDIR) result.error = static_cast<std::uint32_t>(errno);
            Fail();
            return result;
        }
        for (;;) {
            errno = 0;
            const dirent* found = ::readdir(dir);
            if (found == nullptr) {
                if (errno != 0) result.error = static_cast<std::uint32_t>(errno);
                break;
            }
            FoundEntry entry{found->d_name};
            if (MatchesWildcard(name, entry.name) && Describe(result.root + entry.name, entry))
                result.entries.push_back(entry);
        }
        ::closedir(dir);
        std::sort(result.entries.begin(), result.entries.end(),
                  [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
        return result;
    }

    DirectorySurvey SurveyDirectory(const std::string& directory) override {
        return posix::SurveyDirectory(directory);
    }

    bool CopyOver(const std::string& from, const std::string& to) override {
        const auto copy = StartCopy(from, to, CopyDigest::kNone);
        copy->Prepare();
        return copy->Commit() || Fail(static_cast<int>(copy->Error()));
    }

    std::unique_ptr<PendingCopy> StartCopy(const std::string& from, const std::string& to, CopyDigest digest) override;

    bool MoveOver(const std::string& from, const std::string& to) override {
        struct stat source;
        if (::lstat(from.c_str(), &source) != 0) return Fail();
        if (IsSpecial(source.st_mode)) return Fail(EINVAL);
        struct stat existing;
        if (!S_ISDIR(source.st_mode) && ::lstat(to.c_str(), &existing) == 0) {
            if (const int refusal = ReplaceRefusal(to, existing)) return Fail(refusal);
        }
        if (::rename(from.c_str(), to.c_str()) == 0) return true;
        if (errno != EXDEV) return Fail();
        // Another file system: a complete copy, then the original goes as a rename takes it
        // (read-only or not).
        if (S_ISDIR(source.st_mode)) return Fail(EXDEV);
        if (!CopyOver(from, to)) return false;
        // Two volumes, two journals: the copy's name must be on the disk before the original's
        // removal can be.
        if (!SyncVolume(to)) return false;
        return ::unlink(from.c_str()) == 0 || Fail();
    }

    bool RemoveFile(const std::string& path) override {
        struct stat existing;
        if (::lstat(path.c_str(), &existing) != 0) return Fail();
        // Read-only as on Windows: a file without any write bit stays, whoever asks.
        if (S_ISREG(existing.st_mode) && (existing.st_mode & 0222) == 0) return Fail(EACCES);
        return ::unlink(path.c_str()) == 0 || Fail();
    }

    bool IsReadOnly(const std::string& path) override {
        struct stat existing;
        return ::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && (existing.st_mode & 0222) == 0;
    }

    bool ClearReadOnly(const std::string& path) override {
        struct stat existing;
        if (::lstat(path.c_str(), &existing) != 0) return Fail();
        if (!S_ISREG(existing.st_mode)) return Fail(EINVAL);
        return ::chmod(path.c_str(), (existing.st_mode & kPermissionBits) | S_IWUSR) == 0 || Fail();
    }

    bool MakeDirectory(const std::string& path) override {
        if (::mkdir(path.c_str(), 0777) != 0) return Fail();
        m_swept.Add(path);  // new and empty: nothing to sweep
        return true;
    }

    bool RemoveEmptyDirectory(const std::string& path) override { return ::rmdir(path.c_str()) == 0 || Fail(); }

    bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) override {
        auto out = CreateOutputFile(path);
        if (!out) return false;
        return (out->Write(data, size) && out->Commit()) || Fail(static_cast<int>(out->Error()));
    }

    std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override {
        struct stat existing;
        const bool exists = ::lstat(path.c_str(), &existing) == 0;
        if (!exists && errno != ENOENT) {
            Fail();
            return nullptr;
        }
        if (!exists) return BeginOutput(path, false, 0666, 0666 & ~m_umask);
        if (const int refusal = ReplaceRefusal(path, existing)) {
            Fail(refusal);
            return nullptr;
        }
        // The new content takes the old file's place: its owner and, unless the caller gives
        // a Unix mode, its permission bits, as writing the file in place would keep them.
        // A link is replaced by a new file.
        const bool isFile = S_ISREG(existing.st_mode);
        auto out = BeginOutput(path, true, 0600, isFile ? existing.st_mode & kPermissionBits : 0666 & ~m_umask);
        if (out && isFile && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())) {
            [[maybe_unused]] const int refused = ::fchown(out->Get(), existing.st_uid, existing.st_gid);
        }
        return out;
    }

    std::unique_ptr<InputFile> OpenForReading(const std::string& path) override {
        std::uint32_t error = 0;
        auto file = OpenRegularFile(path, error);  // never a FIFO, socket or device
        if (!file) Fail(static_cast<int>(error));
        return file;
    }

    std::string RealPath(const std::string& path) override {
        if (path.empty()) {
            Fail(ENOENT);
            return std::string();
        }
        std::string absolute = path;
        if (path.front() != '/') {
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
                    real = *part == ".." ? ParentPath(real, '/') : JoinPath(real, *part, '/');
                }
                return real;
            }
            // A part that is missing, or a file where a directory would have to be.
            if ((errno != ENOENT && errno != ENOTDIR) || prefix == "/") {
                Fail();
                return std::string();
            }
            rest.push_back(LastPart(prefix, '/'));
            prefix = ParentPath(prefix, '/');
        }
    }

    std::optional<std::uint64_t> FreeSpace(const std::string& directory) override {
        struct statvfs volume;
        if (::statvfs(directory.c_str(), &volume) != 0) {
            Fail();
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
    }

    std::optional<EntryIdentity> Identify(const std::string& path) override {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0) {
            Fail();
            return std::nullopt;
        }
        return IdentityOf(status);
    }

    bool SyncVolume(const std::string& path) override {
        // The nearest directory on the way that exists stands on the volume meant; only a
        // directory is opened, never a device or FIFO.
        std::string existing = path.empty() ? std::string(".") : path;
        for (;;) {
            const posix::Descriptor directory(::open(existing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (directory.IsValid()) return ::syncfs(directory.Get()) == 0 || Fail();
            if (errno != ENOENT && errno != ENOTDIR) return Fail();
            const std::string parent = posix::DirectoryOf(existing);
            if (parent == existing) return Fail();
            existing = parent;
        }
    }

    std::string TemporaryDirectory() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string directory = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
        if (directory.back() != '/') directory += '/';
        return directory;
    }

    std::uint32_t LastError() const override { return m_lastError; }

private:
    // Records `error` (by default errno) as the last error; returns false for use in expressions.
    bool Fail(int error = errno) {
        m_lastError = static_cast<std::uint32_t>(error);
        return false;
    }

    bool Describe(const std::string& path, FoundEntry& entry) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0) return Fail();
        entry.isLink = S_ISLNK(info.st_mode);
        entry.size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
        entry.isDirectory = S_ISDIR(info.st_mode) ||
                            (entry.isLink && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
        return true;
    }

    // StartOutputFile, after a look for leftovers in the directory.
    std::unique_ptr<PosixOutputFile> BeginOutput(const std::string& path, bool exists, mode_t mode,
                                                 mode_t plainMode) {
        SweepOnce(DirectoryOf(path));
        auto out = StartOutputFile(path, exists, mode, plainMode, m_umask);
        if (!out) Fail();
        return out;
    }

    // The first time this file system writes into `directory`, it removes the temporary files
    // that killed runs left there: regular files only, and only those whose writer no longer
    // runs (another run may be writing there now).
    void SweepOnce(const std::string& directory) {
        if (!m_swept.FirstVisit(directory)) return;
        DIR* dir = ::opendir(directory.c_str());
        if (dir == nullptr) return;
        const auto self = static_cast<std::uint32_t>(::getpid());
        while (const dirent* found = ::readdir(dir)) {
            const TemporaryNameWriter writer = WriterOfTemporaryName(found->d_name, self);
            if (!writer.isTemporary || writer.isThisProcess) continue;
            if (writer.processId != self && ProcessRuns(writer.processId)) continue;
            struct stat info;
            if (::fstatat(::dirfd(dir), found->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
                ::unlinkat(::dirfd(dir), found->d_name, 0);
        }
        ::closedir(dir);
    }

    static bool ProcessRuns(std::uint32_t id) {
        // 0 and ids beyond pid_t would name process groups for kill: no process has them.
        if (id == 0 || id > static_cast<std::uint32_t>(INT_MAX)) return false;
        return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
    }

public:
    bool CopyLink(const std::string& from, const struct stat& source, const std::string& to) {
        struct stat existing;
        if (::lstat(to.c_str(), &existing) == 0) {
            if (IsSameFile(from, source, to, existing)) return Fail(EINVAL);
            if (const int refusal = ReplaceRefusal(to, existing)) return Fail(refusal);
        } else if (errno != ENOENT) {
            return Fail();
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
        if (length < 0) return Fail();
        target.resize(static_cast<std::size_t>(length));
        SweepOnce(DirectoryOf(to));
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const std::string temporary = TemporaryBeside(to);
            if (::symlink(target.c_str(), temporary.c_str()) != 0) {
                if (errno == EEXIST) continue;
                return Fail();
            }
            if (::rename(temporary.c_str(), to.c_str()) == 0) return true;
            Fail();
            ::unlink(temporary.c_str());
            return false;
        }
        return Fail(EEXIST);
    }

    mode_t Umask() const { return m_umask; }

private:
    SweptDirectories m_swept;
    std::uint32_t m_lastError = 0;
    // Read once, when the file system is made at start-up, before any worker thread runs.
    const mode_t m_umask = ReadUmask();
};

// The data are copied in Prepare into an unnamed (or temporary) file, which takes its name in
// Commit; a link is copied in Commit, as CopyOver copies it.
class PosixPendingCopy : public PendingCopy {
public:
    PosixPendingCopy(PosixFileSystem& files, std::string from, std::string to, CopyDigest digest)
        : m_files(files), m_from(std::move(from)), m_to(std::move(to)), m_takeDigest(digest == CopyDigest::kTake) {}

    void Prepare() noexcept override {
        try {
            if (::lstat(m_from.c_str(), &m_source) != 0) return Note(errno);
            if (S_ISDIR(m_source.st_mode)) return Note(EISDIR);
            if (IsSpecial(m_source.st_mode)) return Note(EINVAL);  // a FIFO would keep the copy waiting
            if (S_ISLNK(m_source.st_mode)) {
                m_link = true;
                return;
            }
            // Non-blocking, should a special file have taken the name since: reading it then fails
            // at once, and never more than the size seen is read.
            Descriptor in(::open(m_from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            if (!in.IsValid()) return Note(errno);
            // Most targets are new: the copy is written unnamed and what stands at the target, if
            // anything, is looked at only when it has to be replaced.
            m_out = StartOutputFile(m_to, false, 0600, m_source.st_mode & kPermissionBits, m_files.Umask());
            if (!m_out) return Note(errno);
            const timespec times[2] = {m_source.st_atim, m_source.st_mtim};
            // Read back from the unnamed copy itself: whatever the source's name holds by now,
            // these bytes are the ones Commit names. The copy stays a kernel copy (no pass
            // through user space); the hash follows it on a thread of its own, from the page cache.
            std::optional<TrailingDigest> digest;
            if (m_takeDigest) digest.emplace(m_out->Get());
            if (!CopyData(in.Get(), m_out->Get(), m_source.st_size, digest ? &*digest : nullptr) ||
                ::futimens(m_out->Get(), times) != 0) {
                Note(errno);
                digest.reset();  // before the descriptor it reads goes
                m_out.reset();
                return;
            }
            m_out->NoteWrittenHere();
            if (digest) {
                struct stat written;
                if (::fstat(m_out->Get(), &written) != 0) {
                    Note(errno);
                    digest.reset();
                    m_out.reset();
                    return;
                }
                m_digest = digest->Finish(static_cast<std::uint64_t>(written.st_size));
            }
        } catch (const std::system_error& failure) {  // no thread for the digest
            Note(failure.code().value());
            m_out.reset();
        } catch (const std::bad_alloc&) {
            Note(ENOMEM);
        }
    }

    bool Commit() override {
        if (m_link) return m_files.CopyLink(m_from, m_source, m_to) || Failed(m_files.LastError());
        if (m_error != 0) return false;
        const auto sameFile = [&](const struct stat& existing) {
            return IsSameFile(m_from, m_source, m_to, existing) ? EINVAL : 0;
        };
        if (m_out->CommitUnless(sameFile)) return true;
        return Failed(m_out->Error());
    }

    std::uint32_t Error() const override { return m_error; }
    std::optional<EntryIdentity> Identity() const override {
        return m_error == 0 && m_out ? m_out->Identity() : std::nullopt;
    }
    std::optional<Sha256::Digest> Digest() const override { return m_error == 0 ? m_digest : std::nullopt; }

private:
    bool Failed(std::uint32_t error) {
        m_error = error;
        return false;
    }
    bool Failed(int error) { return Failed(static_cast<std::uint32_t>(error)); }
    void Note(int error) { m_error = static_cast<std::uint32_t>(error); }

    PosixFileSystem& m_files;
    std::string m_from;
    std::string m_to;
    struct stat m_source {};
    std::unique_ptr<PosixOutputFile> m_out;
    bool m_link = false;
    const bool m_takeDigest;
    std::optional<Sha256::Digest> m_digest;
    std::uint32_t m_error = 0;
};

std::unique_ptr<PendingCopy> PosixFileSystem::StartCopy(const std::string& from, const std::string& to,
                                                        CopyDigest digest) {
    SweepOnce(DirectoryOf(to));  // here, as the file system's state is touched on its own thread only
    return std::make_unique<PosixPendingCopy>(*this, from, to, digest);
}

}  // namespace

std::unique_ptr<FileSystem> MakeFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace vormlift
