#pragma once

#include <memory>
#include <string>

namespace vormlift {

class Desktop;
class FileSystem;
class JournalStore;
class LockedFile;

/// How long a run waits for another run of the same job file to end.
inline constexpr unsigned kJobFileWaitMilliseconds = 30000;

/// Holds the lock of the job file `path` (keyed by its real path, in the journal store) for as
/// long as the result lives, waiting up to `waitMilliseconds` while another run holds it.
/// `held` is false only when another run still holds it then; when the store cannot be used
/// at all the run goes on without a lock (null, `held` true).
std::unique_ptr<LockedFile> HoldJobFile(FileSystem& files, JournalStore& store, Desktop& desktop,
                                        const std::string& path, unsigned waitMilliseconds, bool& held);

}  // namespace vormlift
