#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vormlift {

class Desktop;
class FileLock;
class FileLocker;

/// How long a run waits for another run of the same job file to end.
inline constexpr unsigned kJobFileWaitMilliseconds = 30000;

/// How a run came by the lock of its job file.
enum class JobFileHold {
    kHeld,  ///< this run holds it (at once or after waiting)
    kFree,  ///< the file cannot be locked (missing, no regular file, no locks there): no lock
    kBusy,  ///< another run still held it when the wait ended
};

/// Locks the job file `path` itself (any name of it meets the same lock) for as long as `lock`
/// lives. While another run holds it, calls `waiting` once and polls through `desktop` for up
/// to `waitMilliseconds`.
JobFileHold HoldJobFile(FileLocker& locker, Desktop& desktop, const std::string& path, unsigned waitMilliseconds,
                        std::unique_ptr<FileLock>& lock, const std::function<void()>& waiting);

}  // namespace vormlift
