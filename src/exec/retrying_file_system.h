#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/file_system_decorator.h"

namespace vormlift {

class Desktop;
class ProgressSink;
class Reporter;
class StopRequest;

/// A file system that tries a copy, move, delete or commit again while its file is in use by
/// another program (IsFileInUseError), after pauses that grow from 50 ms to 1 s and add up to
/// at most the bound per file; then it fails as the inner one did, with its code. A refusal
/// for any other reason (a read-only file, a missing one) fails at once. Each file it waits
/// for is noted to the reporter, with the programs that hold it where the platform names them.
/// Everything else passes straight through (FileSystemDecorator). Usable from several threads as far as the inner
/// file system, the desktop's Sleep and the reporter's Note are.
class RetryingFileSystem : public FileSystemDecorator {
public:
    static constexpr unsigned kFirstPause = 50;
    static constexpr unsigned kLongestPause = 1000;
    static constexpr unsigned kProgressSlice = 100;

    /// Pauses with `desktop`'s Sleep, or with `stop`'s Wait when given: a stop request ends the
    /// waiting, and the file fails with the code it had. `progress`, when given, hears what is
    /// waited for (Waiting) at least every kProgressSlice ms, from the thread that made this
    /// object only; when it asks to stop, the operation throws RunCancelled with the file
    /// untouched. A bound of 0 or less never tries again. Everything passed must outlive this
    /// object.
    RetryingFileSystem(FileSystem& inner, Desktop& desktop, Reporter& reporter, int boundMilliseconds,
                       StopRequest* stop = nullptr, ProgressSink* progress = nullptr);

    bool CopyOver(const std::string& from, const std::string& to) override;
    /// The inner file system prepares the copy; a commit that meets the target in use is
    /// done again as CopyOver is. A copy that took a digest is done again only as a fresh copy
    /// whose digest is the first one's: a later copy may read other bytes.
    std::unique_ptr<PendingCopy> StartCopy(const std::string& from, const std::string& to,
                                           CopyDigest digest) override;
    bool MoveOver(const std::string& from, const std::string& to) override;
    bool RemoveFile(const std::string& path) override;
    bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) override;
    /// The file's Commit is tried again as CopyOver is.
    std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override;

private:
    class RetryingOutputFile;
    class RetryingCopy;

    /// Runs `attempt` until it succeeds, fails for another reason than `path` being in use, or
    /// the pauses reach the bound. `error` gives the code of the last failed attempt. Returns
    /// whether an attempt succeeded; `code` is the last failure's code.
    bool Attempt(const std::string& path, const std::function<bool()>& attempt,
                 const std::function<std::uint32_t()>& error, std::uint32_t& code);

    /// Waits `milliseconds` for `path`; false when a stop request ended the wait.
    bool Pause(unsigned milliseconds, const std::string& path, const std::string& holders);

    /// Runs one file operation of the inner file system with retries; sets LastError().
    bool Retry(const std::string& path, const std::function<bool()>& attempt);
    Desktop& m_desktop;
    Reporter& m_reporter;
    unsigned m_bound;
    StopRequest* m_stop;
    ProgressSink* m_progress;
    const std::thread::id m_owner;  // the only thread that may tell the progress
};

}  // namespace vormlift
