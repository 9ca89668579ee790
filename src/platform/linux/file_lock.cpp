// Job-file locks on Linux: flock on a read-only descriptor of the file itself.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_lock.h"
#include "platform/linux/descriptor.h"

namespace vormlift {

namespace {

// flock locks belong to the open file, not to the name: every link of it meets the same lock.
class PosixFileLock : public FileLock {
public:
    explicit PosixFileLock(posix::Descriptor fd) : m_fd(std::move(fd)) {}

private:
    posix::Descriptor m_fd;
};

class PosixFileLocker : public FileLocker {
public:
    Outcome Lock(const std::string& path, std::unique_ptr<FileLock>& lock) override {
        lock.reset();
        // Non-blocking, so that a FIFO put in the job file's place cannot hold the open up.
        posix::Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd.IsValid()) return Outcome::kUnlockable;
        struct stat info;
        if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return Outcome::kUnlockable;
        int result;
        do {
            result = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
        } while (result != 0 && errno == EINTR);
        if (result == 0) {
            lock = std::make_unique<PosixFileLock>(std::move(fd));
            return Outcome::kHeld;
        }
        const int error = errno;
        // Anything else (no locks on this file system, or NFS wanting a writable descriptor) is
        // a file that cannot be locked, not one that is busy.
        return error == EWOULDBLOCK ? Outcome::kBusy : Outcome::kUnlockable;
    }
};

}  // namespace

std::unique_ptr<FileLocker> MakeFileLocker() { return std::make_unique<PosixFileLocker>(); }

}  // namespace vormlift
