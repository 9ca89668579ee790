#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/path.h"
#include "platform/journal_store.h"
#include "platform/linux/descriptor.h"
#include "platform/linux/output_file.h"

namespace vormlift {

namespace {

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written == 0) errno = ENOSPC;  // nothing taken and no code: the disk is full
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The user's alone: of the kind expected, owned by this user, and no write bit for anyone else.
bool IsOurs(const struct stat& info, mode_t kind) {
    return (info.st_mode & S_IFMT) == kind && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsOurJournal(const struct stat& info) {
    return IsOurs(info, S_IFREG) && static_cast<std::uint64_t>(info.st_size) <= kJournalSizeLimit;
}

// Makes the directory `path` unless something stands there already (what it is, is looked at
// afterwards). Root makes nothing in another user's folder: a run under sudo must not leave the
// user a state folder that is not theirs. False with errno set on failure.
bool MakeDirectory(const std::string& path, mode_t mode) {
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0) return true;
    const std::string parent = ParentPath(path, '/');
    if (::geteuid() == 0 && ::lstat(parent.c_str(), &info) == 0 && info.st_uid != 0) {
        errno = EACCES;
        return false;
    }
    return ::mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

bool SyncDirectoryOf(const std::string& path) {
    const posix::Descriptor fd(::open(posix::DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.IsValid() && ::fsync(fd.Get()) == 0;
}

class PosixLockedFile : public LockedFile {
public:
    // `fd` is open and locked.
    PosixLockedFile(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}

    bool Append(const std::string& bytes) override {
        // A record written in part would run into the next one: after that nothing more, and
        // each later record fails with the first cause (a full disk stays ENOSPC).
        if (m_brokenBy != 0) return Fail(m_brokenBy);
        if (WriteAll(m_fd.Get(), bytes.data(), bytes.size())) return true;
        m_brokenBy = errno != 0 ? errno : EIO;
        return Fail(m_brokenBy);
    }
    bool Flush() override { return ::fsync(m_fd.Get()) == 0 || Fail(errno); }
    bool ReadAll(std::string& content) override {
        content.clear();
        char buffer[1 << 14];
        for (off_t at = 0;;) {
            const ssize_t got = ::pread(m_fd.Get(), buffer, sizeof buffer, at);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return Fail(errno);
            if (got == 0) return true;
            content.append(buffer, static_cast<std::size_t>(got));
            if (content.size() > kJournalSizeLimit) return Fail(EFBIG);  // grown since it was held
            at += got;
        }
    }
    bool Remove() override {
        if (::unlink(m_path.c_str()) != 0) return Fail(errno);
        SyncDirectoryOf(m_path);
        return true;
    }
    std::uint32_t Error() const override { return m_error; }

private:
    bool Fail(int error) {
        m_error = static_cast<std::uint32_t>(error);
        return false;
    }

    std::string m_path;
    posix::Descriptor m_fd;
    int m_brokenBy = 0;  // the code of the write that broke the file; 0 while whole
    std::uint32_t m_error = 0;
};

class PosixJournalStore : public JournalStore {
public:
    std::string Directory() override {
        if (!m_directory.empty()) return m_directory;
        m_refused = false;
        const std::string location = Location();
        if (location.empty()) {
            Fail(ENOENT);
            return std::string();
        }
        const std::string directory = location.substr(0, location.size() - 1);
        // Every missing level, as `mkdir -p` makes them; only the last is private.
        for (std::size_t slash = directory.find('/', 1); slash != std::string::npos;
             slash = directory.find('/', slash + 1)) {
            MakeDirectory(directory.substr(0, slash), 0755);
        }
        if (!MakeDirectory(directory, 0700)) {
            Fail(errno);
            return std::string();
        }
        struct stat info;
        if (::lstat(directory.c_str(), &info) != 0) {
            Fail(errno);
            return std::string();
        }
        // Left by a run under another user (sudo), or open to others: nothing in it is trusted,
        // and nothing is written into it.
        if (!IsOurs(info, S_IFDIR)) {
            Refuse(S_ISDIR(info.st_mode) ? EACCES : ENOTDIR);
            return std::string();
        }
        m_directory = location;
        return m_directory;
    }

    std::string Location() override {
        const char* state = std::getenv("XDG_STATE_HOME");
        if (state != nullptr && state[0] == '/') return std::string(state) + "/vormlift/";
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            const passwd* user = ::getpwuid(::geteuid());
            home = user != nullptr ? user->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] != '/') return std::string();
        return std::string(home) + "/.local/state/vormlift/";
    }

    std::unique_ptr<LockedFile> Create(const std::string& path, const std::string& header) override {
        // Written and locked unnamed (or, where the file system has no unnamed files, under a
        // name of its own), then linked in: no other run ever sees the journal without its
        // header or without its lock, and a run that dies meanwhile leaves nothing behind.
        std::string fresh;
        posix::Descriptor fd;
        if (posix::CanNameUnnamedFiles()) {
            fd = posix::Descriptor(
                ::open(posix::DirectoryOf(path).c_str(), O_TMPFILE | O_RDWR | O_APPEND | O_CLOEXEC, 0600));
        }
        if (!fd.IsValid()) {
            fresh = path + ".new";
            fd = posix::Descriptor(::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600));
            if (!fd.IsValid()) return Failed();
        }
        const int f = fd.Get();
        const bool made = ::flock(f, LOCK_EX | LOCK_NB) == 0 && WriteAll(f, header.data(), header.size()) &&
                          ::fsync(f) == 0 &&
                          (fresh.empty() ? posix::LinkUnnamed(f, path) : ::link(fresh.c_str(), path.c_str()) == 0);
        const int error = errno;
        if (!fresh.empty()) ::unlink(fresh.c_str());
        if (!made) {
            Fail(error);
            return nullptr;
        }
        SyncDirectoryOf(path);
        return std::make_unique<PosixLockedFile>(path, fd.Release());
    }

    std::unique_ptr<LockedFile> Hold(const std::string& path) override {
        m_refused = false;
        // Looked at before it is opened: a link, FIFO or device is never opened at all.
        struct stat named;
        if (::lstat(path.c_str(), &named) != 0) return Failed();
        if (!IsOurJournal(named)) return RefuseFile(EACCES);
        // And again on what was opened, in case the name changed meanwhile.
        posix::Descriptor fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        if (!fd.IsValid()) return errno == ELOOP ? RefuseFile(ELOOP) : Failed();
        struct stat held;
        if (::fstat(fd.Get(), &held) != 0 || !IsOurJournal(held)) return RefuseFile(EACCES);
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return Failed();
        // The holder before may have removed the name meanwhile: only the file that still has
        // it counts.
        if (::stat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
            Fail(ENOENT);
            return nullptr;
        }
        return std::make_unique<PosixLockedFile>(path, fd.Release());
    }

    bool Refused() const override { return m_refused; }

    std::uint32_t ProcessId() override { return static_cast<std::uint32_t>(::getpid()); }

    std::uint32_t LastError() const override { return m_lastError; }

private:
    void Fail(int error) { m_lastError = static_cast<std::uint32_t>(error); }
    std::unique_ptr<LockedFile> Failed() {
        Fail(errno);
        return nullptr;
    }
    void Refuse(int error) {
        Fail(error);
        m_refused = true;
    }
    std::unique_ptr<LockedFile> RefuseFile(int error) {
        Refuse(error);
        return nullptr;
    }

    std::string m_directory;
    std::uint32_t m_lastError = 0;
    bool m_refused = false;
};

}  // namespace

std::unique_ptr<JournalStore> MakeJournalStore() { return std::make_unique<PosixJournalStore>(); }

}  // namespace vormlift
