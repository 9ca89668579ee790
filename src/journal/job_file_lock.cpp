// One run at a time per job file.
#include "journal/job_file_lock.h"

#include "platform/desktop.h"
#include "platform/file_lock.h"

namespace vormlift {

namespace {
constexpr unsigned kPollMilliseconds = 100;
}

JobFileHold HoldJobFile(FileLocker& locker, Desktop& desktop, const std::string& path, unsigned waitMilliseconds,
                        std::unique_ptr<FileLock>& lock, const std::function<void()>& waiting) {
    for (unsigned waited = 0;; waited += kPollMilliseconds) {
        switch (locker.Lock(path, lock)) {
            case FileLocker::Outcome::kHeld: return JobFileHold::kHeld;
            // The loader reports a missing or unreadable job file; a file system without locks
            // must not keep the job from running.
            case FileLocker::Outcome::kUnlockable: return JobFileHold::kFree;
            case FileLocker::Outcome::kBusy: break;
        }
        if (waited >= waitMilliseconds) return JobFileHold::kBusy;
        if (waited == 0 && waiting) waiting();
        desktop.Sleep(kPollMilliseconds);
    }
}

}  // namespace vormlift
