#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vormlift {

/// No run writes a journal this long: a longer one is refused as damaged, and never read whole.
inline constexpr std::uint64_t kJournalSizeLimit = 64ull << 20;

/// A file that this process holds locked: no other run can hold it until it is destroyed or
/// the process ends, however it ends.
class LockedFile {
public:
    virtual ~LockedFile() = default;
    /// Appends `bytes` in one write. False on failure, with the platform's code in Error().
    virtual bool Append(const std::string& bytes) = 0;
    /// Forces what was appended onto the disk (fsync, FlushFileBuffers). False on failure.
    virtual bool Flush() = 0;
    /// The whole content. False on failure, and when it grows beyond kJournalSizeLimit.
    virtual bool ReadAll(std::string& content) = 0;
    /// Deletes the file while it is still held, so that no other run can take it over between
    /// the two. False on failure.
    virtual bool Remove() = 0;
    /// The platform's code of the last failure.
    virtual std::uint32_t Error() const = 0;
};

/// Where the journals of jobs that roll back live. Only what is the user's alone is used: a
/// folder or file of another owner, one that others may change (Linux: a write bit for group or
/// others), a link or reparse point, or a FIFO or device where a file belongs is refused, and
/// left as it is.
class JournalStore {
public:
    virtual ~JournalStore() = default;

    /// The user's state directory for the program, ending with a separator, made when missing
    /// (on Linux never by root inside another user's folder):
    /// Linux `$XDG_STATE_HOME/vormlift` (default `~/.local/state/vormlift`), Windows
    /// `%LOCALAPPDATA%\Vormlift`. Empty, with LastError() set, when it cannot be found or made,
    /// or when it is refused (Refused()).
    virtual std::string Directory() = 0;

    /// The path that Directory() gives or tries, also when it cannot be made or is refused: the
    /// place that messages name. Empty only when not even that is known (no home directory).
    virtual std::string Location() = 0;

    /// Creates the file `path`, which must not exist, with `header` as its content, flushed
    /// to the disk and held by this process. The file appears under its name only with its
    /// header. Null, with LastError() set, on failure.
    virtual std::unique_ptr<LockedFile> Create(const std::string& path, const std::string& header) = 0;

    /// Opens the journal `path` and holds it, when no other run holds it. Null when another run
    /// holds it or it cannot be opened (LastError() set), or when it is refused (Refused(); also
    /// a file longer than kJournalSizeLimit): a refused file is not read, and a link is never
    /// followed.
    virtual std::unique_ptr<LockedFile> Hold(const std::string& path) = 0;

    /// True when the last failed Directory() or Hold() refused what it found, rather than
    /// failing to reach it.
    virtual bool Refused() const = 0;

    /// The id of this process.
    virtual std::uint32_t ProcessId() = 0;

    /// The platform's code of the last failed call.
    virtual std::uint32_t LastError() const = 0;
};

/// The journal store of this platform.
std::unique_ptr<JournalStore> MakeJournalStore();

}  // namespace vormlift
