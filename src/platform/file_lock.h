#pragma once

#include <memory>
#include <string>

namespace vormlift {

/// A lock this process holds on one file; let go when destroyed or when the process ends,
/// however it ends.
class FileLock {
public:
    virtual ~FileLock() = default;
};

/// Locks that keep processes apart by the file itself: another name of the same file (a hard
/// link, another spelling) meets the same lock, and nothing is written anywhere for it.
class FileLocker {
public:
    enum class Outcome {
        kHeld,        ///< this process holds the lock now
        kBusy,        ///< another holder has it
        kUnlockable,  ///< missing, no regular file, not openable, or no locks on its file system
    };

    virtual ~FileLocker() = default;

    /// Locks the regular file `path` for this process without waiting. Others can still open,
    /// read, write and remove the file while it is held; only a second lock is refused. Never
    /// opens a FIFO, device or directory for more than a look at what it is. `lock` is set only
    /// with kHeld.
    virtual Outcome Lock(const std::string& path, std::unique_ptr<FileLock>& lock) = 0;
};

/// The file locker of this platform.
std::unique_ptr<FileLocker> MakeFileLocker();

}  // namespace vormlift
