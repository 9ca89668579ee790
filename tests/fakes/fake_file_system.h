#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace vormlift::testing {

/// What an output file was given by SetTimesAndAttributes.
struct Stamp {
    std::int64_t time = 0;
    std::uint32_t attributes = 0;
    bool hasUnixMode = false;
    std::uint32_t unixMode = 0;
};

/// An in-memory file system with the search rules of the real ones. It records every change
/// and every attempt to make a directory or file, and fails any operation on a path that a
/// test marks, with the code the test gives. As on Windows, '/' separates path parts there
/// too. An output file appears only at its commit and never over a directory; a file stamped
/// read-only is not replaced, as neither platform replaces one. A directory moves with what is
/// in it, onto a free name only.
/// The unzip action's workers may write, stamp and read files side by side; everything else
/// is asked one call at a time.
class FakeFileSystem : public FileSystem {
public:
    /// A path under the fake's root, written with '/' and turned into the platform's form.
    static std::string P(const std::string& relative);

    void AddFile(const std::string& path, const std::string& content = "");
    /// A file of `size` bytes that begins with `content`, ends with `tail` and reads as zeros
    /// between them, as a sparse file does.
    void AddSparseFile(const std::string& path, const std::string& content, std::uint64_t size,
                       const std::string& tail = "");
    void AddDirectory(const std::string& path);
    /// A link entry to another path; it is never followed.
    void AddLink(const std::string& path, const std::string& target, bool toDirectory);

    /// Stamps the file `path` read-only, as an output file given the read-only attribute is.
    void MakeReadOnly(const std::string& path);
    /// Appends `bytes` to the file `path`, made when missing; a change like any other (see
    /// FailChange). False, with LastError() set, when it fails.
    bool AppendToFile(const std::string& path, const std::string& bytes);

    /// Makes the `n`-th change from now (1 for the next) fail with `code`: a copy, move,
    /// removal, directory made or removed, whole write, commit, read-only change or append.
    /// With `andAllAfter` every later change fails too, as if the process had died there.
    void FailChange(int n, std::uint32_t code, bool andAllAfter = false);
    /// Ends what FailChange asked for: every change works again.
    void StopFailingChanges() { m_failingChange = 0; }
    /// Changes made since the fake was made (refused ones not counted).
    int Changes() const { return m_changes; }

    /// Makes `operation` ("copy", "move", "remove", "mkdir", "rmdir", "write", "read", "create",
    /// "append", "stamp", "commit", "list" for searching inside a directory, "realpath", "sync") fail
    /// for `path` (the source for copy and move) with `code`. A directory is moved (renamed) as
    /// a whole unless a move fails for something inside it.
    void FailOn(const std::string& operation, const std::string& path, std::uint32_t code);
    /// Lets `operation` on `path` succeed again, as when another program lets go of the file.
    void StopFailing(const std::string& operation, const std::string& path);
    /// Makes every read of the opened file `path` that starts at `offset` throw FileError with `code`.
    void FailReadAt(const std::string& path, std::uint64_t offset, std::uint32_t code);
    /// Output files longer than `bytes` fail to be written from now on, as on a full disk.
    void LimitFileSize(std::uint64_t bytes) { m_fileSizeLimit = bytes; }
    /// Names compare ignoring case from now on, as on Windows: a file or directory keeps the
    /// case it was made with, and every spelling of its name reaches it.
    void IgnoreCase() { m_ignoreCase = true; }

    /// What FreeSpace answers from now on; nothing, the default, when it cannot tell.
    void SetFreeSpace(std::optional<std::uint64_t> bytes) { m_freeSpace = bytes; }

    bool IsFile(const std::string& path) const;
    bool IsDirectory(const std::string& path) const;
    std::string Content(const std::string& path) const;
    /// The modification time and attributes an output file was given (0 when none were set).
    std::int64_t ModificationTime(const std::string& path) const;
    std::uint32_t Attributes(const std::string& path) const;
    /// Every path under `directory`, relative to it, with '/' and a trailing '/' for directories.
    std::vector<std::string> Listing(const std::string& directory) const;
    /// Output files created and neither committed nor given up yet.
    int OpenOutputFiles() const { return m_openOutputs; }

    SearchResult Find(const std::string& pattern) override;
    bool CopyOver(const std::string& from, const std::string& to) override;
    /// A copy that takes a digest reads the source in Prepare and installs those bytes at
    /// Commit (logged as a copy), whatever the source holds by then; others copy at Commit.
    std::unique_ptr<PendingCopy> StartCopy(const std::string& from, const std::string& to,
                                           CopyDigest digest) override;
    bool MoveOver(const std::string& from, const std::string& to) override;
    bool RemoveFile(const std::string& path) override;
    bool IsReadOnly(const std::string& path) override;
    bool ClearReadOnly(const std::string& path) override;
    bool MakeDirectory(const std::string& path) override;
    bool RemoveEmptyDirectory(const std::string& path) override;
    bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) override;
    std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override;
    std::unique_ptr<InputFile> OpenForReading(const std::string& path) override;
    /// Applies "." and ".." and follows the fake's links; a relative path is taken from the root.
    std::string RealPath(const std::string& path) override;
    std::optional<std::uint64_t> FreeSpace(const std::string& directory) override;
    std::optional<EntryIdentity> Identify(const std::string& path) override;
    bool SyncVolume(const std::string& path) override;
    std::string TemporaryDirectory() override;
    std::uint32_t LastError() const override { return m_lastError; }

    /// "copy A -> B", "move A -> B", "remove A", "mkdir A", "rmdir A", "write A", "commit A"
    std::vector<std::string> log;
    /// "mkdir PATH" and "create PATH" for every directory and output file asked for, those the
    /// fake refused included, with the path as the caller gave it.
    std::vector<std::string> attempts;
    /// The path of every SyncVolume call, in order.
    std::vector<std::string> syncs;
    /// The last stamp given to each output file, by path, also to files never committed.
    std::map<std::string, Stamp> stamps;
    /// Told the path and offset of every read of an opened file, on the thread that reads.
    std::function<void(const std::string& path, std::uint64_t offset)> onRead;

private:
    struct Node {
        enum Kind { kFile, kDirectory, kLink } kind = kFile;
        std::shared_ptr<const std::string> content;  // a file's bytes (shared with open files), or a link's target
        std::uint64_t size = 0;                      // a file's length, at least its content's
        std::shared_ptr<const std::string> tail;     // a sparse file's last bytes
        bool linkToDirectory = false;
        std::uint64_t serial = 0;  // new with every node: its identity
        Stamp stamp;
    };
    class FakeInputFile;
    class FakeDigestCopy;
    class FakeOutputFile;

    static Node MakeNode(Node::Kind kind, std::string content);
    /// The path as the fake keeps it: the platform's separator, and with IgnoreCase the
    /// spelling of the parts that exist already.
    std::string Key(const std::string& path) const;
    /// CopyOver or MoveOver: `operation` is "copy" or "move".
    bool Transfer(const std::string& operation, const std::string& source, const std::string& target);
    bool MoveDirectory(const std::string& from, const std::string& to);
    bool Fails(const std::string& operation, const std::string& path);
    /// Counts a change about to be made; true (with LastError() set) when FailChange refuses it.
    bool ChangeFails();
    bool Fail(std::uint32_t code);
    bool ParentIsDirectory(const std::string& path) const;
    const Node* Lookup(const std::string& path) const;
    std::string Resolve(std::string path, int depth) const;
    void Record(std::vector<std::string>& records, const std::string& line);
    void Store(const std::string& path, std::string content, const Stamp& stamp);

    std::map<std::string, Node> m_nodes;
    std::map<std::pair<std::string, std::string>, std::uint32_t> m_failures;
    std::map<std::string, std::pair<std::uint64_t, std::uint32_t>> m_readFailures;  // offset and code by path
    std::optional<std::uint64_t> m_freeSpace;
    std::optional<std::uint64_t> m_fileSizeLimit;
    bool m_ignoreCase = false;
    int m_changes = 0;
    int m_failingChange = 0;  // the number of the change that fails; 0 for none
    bool m_failAfter = false;
    std::uint32_t m_changeError = 0;
    std::mutex m_recordMutex;                    // log, attempts and stamps
    std::atomic<std::uint32_t> m_lastError{0};  // output files fail on other threads too
    std::atomic<int> m_openOutputs{0};
};

/// Error codes the fake uses, with the values of the platform's own.
std::uint32_t NotFoundError();
std::uint32_t AccessDeniedError();
/// A code that says another program holds the file: ERROR_SHARING_VIOLATION, ETXTBSY.
std::uint32_t InUseError();
/// A full disk: ERROR_DISK_FULL, ENOSPC.
std::uint32_t DiskFullError();

}  // namespace vormlift::testing
