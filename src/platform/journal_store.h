#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vormlift {

/// A file that this process holds locked: no other run can hold it until it is destroyed or
/// the process ends, however it ends.
class LockedFile {
public:
    virtual ~LockedFile() = default;
    /// Appends `bytes` in one write. False on failure, with the platform's code in Error().
    virtual bool Append(const std::string& bytes) = 0;
    /// Forces what was appended onto the disk (fsync, FlushFileBuffers). False on failure.
    virtual bool Flush() = 0;
    /// The whole content. False on failure.
    virtual bool ReadAll(std::string& content) = 0;
    /// Deletes the file while it is still held, so that no other run can take it over between
    /// the two. False on failure.
    virtual bool Remove() = 0;
    /// The platform's code of the last failure.
    virtual std::uint32_t Error() const = 0;
};

/// Where the journals of jobs that roll back live, and the locks that keep runs apart.
class JournalStore {
public:
    virtual ~JournalStore() = default;

    /// The user's state directory for the program, ending with a separator, made when missing:
    /// Linux `$XDG_STATE_HOME/vormlift` (default `~/.local/state/vormlift`), Windows
    /// `%LOCALAPPDATA%\Vormlift`. Empty, with LastError() set, when it cannot be found or made.
    virtual std::string Directory() = 0;

    /// Creates the file `path`, which must not exist, with `header` as its content, flushed
    /// to the disk and held by this process. The file appears under its name only with its
    /// header. Null, with LastError() set, on failure.
    virtual std::unique_ptr<LockedFile> Create(const std::string& path, const std::string& header) = 0;

    /// Opens the file `path` (made empty when missing and `create`) and holds it, when no other
    /// run holds it. Null when another run holds it or it cannot be opened (LastError() set).
    /// A file held with `create` is a mere lock: it goes when it is let go.
    virtual std::unique_ptr<LockedFile> Hold(const std::string& path, bool create) = 0;

    /// The id of this process.
    virtual std::uint32_t ProcessId() = 0;

    /// The platform's code of the last failed call.
    virtual std::uint32_t LastError() const = 0;
};

/// The journal store of this platform.
std::unique_ptr<JournalStore> MakeJournalStore();

}  // namespace vormlift
