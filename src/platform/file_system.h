#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sha256.h"

namespace vormlift {

/// Who stands at a path: the same entry keeps it until its content or name changes. A file
/// the job made is undone only while its path still holds exactly this.
struct EntryIdentity {
    std::uint64_t volume = 0;    ///< the device (Linux) or volume serial number (Windows)
    std::uint64_t index = 0;     ///< the inode number or file index on that volume
    std::uint64_t size = 0;      ///< a file's length in bytes; 0 for a directory
    std::int64_t modified = 0;   ///< last write: nanoseconds (Linux) or 100 ns ticks (Windows) since the platform's epoch
    bool isDirectory = false;    ///< a real directory (not a link to one)

    /// The same entry unchanged; for directories volume and index alone (their times move
    /// with every entry made inside).
    bool Matches(const EntryIdentity& other) const {
        if (volume != other.volume || index != other.index || isDirectory != other.isDirectory) return false;
        return isDirectory || (size == other.size && modified == other.modified);
    }
};

/// An archive or other file opened for reading.
class InputFile {
public:
    virtual ~InputFile() = default;
    /// Length of the file in bytes, as it was when the file was opened.
    virtual std::uint64_t Size() const = 0;
    /// Reads up to `count` bytes at `offset` into `buffer` and returns how many were read;
    /// fewer than `count` only at the end of the file. Throws FileError when the read fails.
    /// Several threads may read one file at once: each read names its own position.
    virtual std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) = 0;
};

/// A file being written. It appears under its final name only through Commit: until then an
/// existing file of that name keeps its content, and a file that is given up (destroyed
/// without Commit) leaves nothing behind.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    /// Appends `size` bytes. False on failure, with the platform's code in Error().
    virtual bool Write(const void* data, std::size_t size) = 0;
    /// Sets the last-write time (seconds since 1970, UTC; creation and access times become
    /// now) and the attributes: on Windows the DOS attribute bits of `attributes`; on Linux the
    /// permission bits of `unixMode` when `hasUnixMode`, else the DOS read-only bit clears the
    /// write bits. Never set-user-ID, set-group-ID or sticky. False when the times cannot be
    /// set; a refused attribute change is ignored. Where each file is flushed on its own
    /// (Windows), this last call of the writer flushes the data already, so that files being
    /// written side by side flush side by side; a failed flush is a failure too.
    virtual bool SetTimesAndAttributes(std::int64_t modificationTime, std::uint32_t attributes, bool hasUnixMode,
                                       std::uint32_t unixMode) = 0;
    /// Closes the file and gives it its final name, replacing an existing file; its data are on
    /// the disk before the name is (Linux: one sync of the volume covers every file written
    /// before it began, so commits that follow the writes of many files sync once). False on failure;
    /// it may then be called again (a file that another program held may be free by then), and
    /// the file is given up when it is destroyed without a Commit that succeeded.
    virtual bool Commit() = 0;
    /// The platform's code of the last failure.
    virtual std::uint32_t Error() const = 0;
    /// The identity the file will have under its final name, once its data, times and
    /// attributes are written; nothing where the platform cannot tell before Commit.
    virtual std::optional<EntryIdentity> Identity() const { return std::nullopt; }
};

/// A failed operation of the platform's file layer, with the platform's error code.
class FileError : public std::exception {
public:
    FileError(std::string path, std::uint32_t code) : m_path(std::move(path)), m_code(code) {}
    const char* what() const noexcept override { return "file operation failed"; }
    const std::string& Path() const { return m_path; }
    std::uint32_t Code() const { return m_code; }

private:
    std::string m_path;
    std::uint32_t m_code;
};

/// One entry found by a file search.
struct FoundEntry {
    std::string name;          ///< the entry's name alone; "." and ".." where the platform lists them
    bool isDirectory = false;  ///< a directory (a link to a directory counts as a directory and a link)
    bool isLink = false;       ///< a symbolic link, junction or other reparse point: never followed
    std::uint64_t size = 0;    ///< a file's length in bytes as listed; 0 where the platform gives none

    /// "." or "..": the directory itself or its parent, as a search of a whole inside lists them.
    bool IsDots() const { return name == "." || name == ".."; }
};

/// What a file search for one path or pattern found.
struct SearchResult {
    std::string root;                ///< the searched directory, ending with a separator
    std::vector<FoundEntry> entries;  ///< in the platform's order (byte order of names on Linux)
    /// The platform's code when the directory to list exists but could not be read (no
    /// permission, an I/O error); 0 when it was listed or simply holds no match.
    std::uint32_t error = 0;
};

/// What lies below a directory, as far as moving it by one rename has to know.
struct DirectorySurvey {
    std::uint64_t files = 0;  ///< files and links anywhere below
    /// The directories below that hold no file anywhere beneath them (the directory itself
    /// as ""), each before the directory that holds it; relative, with the platform's separator.
    std::vector<std::string> fileless;
    bool special = false;     ///< a FIFO, socket or device lies below
    std::uint32_t error = 0;  ///< the platform's code when a directory below could not be read
};

/// Whether a copy also takes the SHA-256 of what it will install (see PendingCopy::Digest).
enum class CopyDigest { kNone, kTake };

/// A copy of one file in two halves, so that the data of several files can be copied side by
/// side while the file system itself is called from one thread at a time.
class PendingCopy {
public:
    virtual ~PendingCopy() = default;  ///< a copy never committed leaves nothing behind
    /// Does the part of the copy that needs no call of the file system (reading the source,
    /// writing an unnamed or temporary file). May run on any thread, side by side with other
    /// copies and with calls of the file system. Never throws; a failure shows at Commit.
    virtual void Prepare() noexcept = 0;
    /// Finishes the copy as CopyOver would: the file takes its name only now, its data on the
    /// disk first (see OutputFile::Commit). Called on the thread that calls the file system,
    /// after Prepare. False on failure, with Error() set.
    virtual bool Commit() = 0;
    /// The platform's code of the failure of Commit.
    virtual std::uint32_t Error() const = 0;
    /// After Prepare: the identity the copy will have under its name; nothing where the
    /// platform cannot tell before Commit (a link, a copy made at Commit).
    virtual std::optional<EntryIdentity> Identity() const { return std::nullopt; }
    /// After Prepare of a copy started with CopyDigest::kTake: the SHA-256 of the bytes the
    /// copy holds, read back through its own file, which keeps them until Commit names it.
    /// Nothing for a link, a failed copy, or one started without kTake.
    virtual std::optional<Sha256::Digest> Digest() const { return std::nullopt; }
};

/// The file system as the core sees it. Paths use the platform's separator.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    /// True when at least one directory entry matches `pattern`: a file or a directory,
    /// with `*` and `?` honoured in the last component. A pattern that ends with a
    /// separator matches nothing.
    bool Exists(const std::string& pattern) { return !Find(pattern).entries.empty(); }

    /// The entries that match `path`: the entry itself for a plain path, the matching entries
    /// of its directory when the last component holds `*` or `?` ("*.*" matches every name
    /// and, as on Windows, also yields "." and ".."). Nothing for a path ending with a separator.
    virtual SearchResult Find(const std::string& pattern) = 0;

    /// Surveys the tree below the directory `directory` without following links. This default
    /// walks Find; a platform may list faster (no sizes are needed).
    virtual DirectorySurvey SurveyDirectory(const std::string& directory);

    /// Copies the file `from` over `to`, replacing an existing file. A symbolic link is copied
    /// as a link. On Linux the permission bits and modification time travel with the file. The
    /// copy takes the name `to` only once it is complete (see CreateOutputFile). False on
    /// failure, with LastError() set: the access-denied code for a read-only target, the
    /// invalid-argument code for a source that is a FIFO, socket or device, or that is the
    /// target itself (the same file by any name or link).
    virtual bool CopyOver(const std::string& from, const std::string& to) = 0;

    /// The copy CopyOver(`from`, `to`) would make, split in two halves (see PendingCopy); with
    /// CopyDigest::kTake its Prepare also takes the digest of the copied bytes. This default
    /// does all of it in Commit, through CopyOver, and takes no digest.
    virtual std::unique_ptr<PendingCopy> StartCopy(const std::string& from, const std::string& to,
                                                   CopyDigest digest);

    /// Moves (renames) the file or directory `from` to `to`, replacing an existing file, also
    /// across file systems (a complete copy replaces the target, then the original goes). A
    /// read-only original is moved; a read-only target is refused with the access-denied code,
    /// a FIFO, socket or device on Linux with the invalid-argument code. False on failure,
    /// with LastError() set.
    virtual bool MoveOver(const std::string& from, const std::string& to) = 0;

    /// Deletes one file or symbolic link (a link to a directory included, never what it points
    /// to). False on failure, with LastError() set: a read-only file (on Linux one without any
    /// write bit, whoever asks) is refused with the access-denied code.
    virtual bool RemoveFile(const std::string& path) = 0;

    /// True for a file that RemoveFile and every replacement refuse as read-only (on Linux a
    /// file without any write bit); false for anything else, a missing path and a link included.
    virtual bool IsReadOnly(const std::string& path) = 0;

    /// Makes the read-only file `path` writable again (Windows: clears the attribute; Linux:
    /// gives its owner the write bit), as a rollback must before it removes or replaces a file
    /// that the job wrote read-only. False on failure, with LastError() set.
    virtual bool ClearReadOnly(const std::string& path) = 0;

    /// Creates one directory level. False when it cannot be made or exists, with LastError() set.
    virtual bool MakeDirectory(const std::string& path) = 0;

    /// Removes an empty directory. False on failure, with LastError() set.
    virtual bool RemoveEmptyDirectory(const std::string& path) = 0;

    /// Writes `size` bytes as the file `path`, new or replacing an existing file, as
    /// CreateOutputFile and Commit do. On failure returns false, leaves `path` as it was, and
    /// sets LastError().
    virtual bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) = 0;

    /// Starts writing the file `path`. It is written unnamed (Linux) or under a temporary name
    /// beside `path` and takes its name only at Commit, new or replacing an existing file; a
    /// read-only file (on Linux one without any write bit, whoever asks) is refused with the
    /// access-denied code. Temporary names are ".NAME.vormlift-PID-..."; the first time a file
    /// system writes into a directory, it removes such files whose writer no longer runs.
    /// Returns null and sets LastError() when the file cannot be created.
    virtual std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) = 0;

    /// Opens `path` for reading, letting others read but not write it, without ever waiting.
    /// Returns null and sets LastError() when the file cannot be opened: the invalid-argument
    /// code for anything but a file on a disk (a FIFO, socket, device or pipe).
    virtual std::unique_ptr<InputFile> OpenForReading(const std::string& path) = 0;

    /// The absolute, normalised form of `path`: "." and ".." applied, and every part that
    /// exists resolved as the system resolves it (symbolic links, junctions, the last part
    /// included); the parts that do not exist yet follow as written. Two spellings of one
    /// directory give the same text. Empty, with LastError() set, when it cannot be decided.
    virtual std::string RealPath(const std::string& path) = 0;

    /// Bytes this user may still write on the volume that holds `directory`; nothing when
    /// the platform cannot tell.
    virtual std::optional<std::uint64_t> FreeSpace(const std::string& directory) = 0;

    /// The identity of the entry `path` itself (a link is not followed). Nothing, with
    /// LastError() set, when nothing stands there or it cannot be asked.
    virtual std::optional<EntryIdentity> Identify(const std::string& path) = 0;

    /// Forces onto the disk everything written so far on the volume that holds `path` (or its
    /// nearest existing parent): the data of files, the names given and the names removed.
    /// Where every change is written through already (Windows), nothing more is needed. False,
    /// with LastError() set, on failure.
    virtual bool SyncVolume(const std::string& path) = 0;

    /// The user's directory for temporary files, ending with a separator.
    virtual std::string TemporaryDirectory() = 0;

    /// The platform's code of the last failed call of this interface
    /// (GetLastError on Windows, errno on Linux).
    virtual std::uint32_t LastError() const = 0;
};

/// The real file system of this platform.
std::unique_ptr<FileSystem> MakeFileSystem();

}  // namespace vormlift
