#pragma once

#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace vormlift::testing {

/// An in-memory file system with the search rules of the real ones. It records every change
/// and fails any operation on a path that a test marks, with the code the test gives.
class FakeFileSystem : public FileSystem {
public:
    /// A path under the fake's root, written with '/' and turned into the platform's form.
    static std::string P(const std::string& relative);

    void AddFile(const std::string& path, const std::string& content = "");
    void AddDirectory(const std::string& path);
    /// A link entry to another path; it is never followed.
    void AddLink(const std::string& path, const std::string& target, bool toDirectory);

    /// Makes `operation` ("copy", "move", "remove", "mkdir", "rmdir", "write", "read", "create",
    /// "append", "stamp", "commit", "list" for searching inside a directory, "realpath") fail
    /// for `path` (the source for copy and move) with `code`.
    void FailOn(const std::string& operation, const std::string& path, std::uint32_t code);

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

    SearchResult Find(const std::string& pattern) override;
    bool CopyOver(const std::string& from, const std::string& to) override;
    bool MoveOver(const std::string& from, const std::string& to) override;
    bool RemoveFile(const std::string& path) override;
    bool MakeDirectory(const std::string& path) override;
    bool RemoveEmptyDirectory(const std::string& path) override;
    bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) override;
    std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override;
    std::unique_ptr<InputFile> OpenForReading(const std::string& path) override;
    /// Applies "." and ".." and follows the fake's links; a relative path is taken from the root.
    std::string RealPath(const std::string& path) override;
    std::optional<std::uint64_t> FreeSpace(const std::string& directory) override;
    std::string TemporaryDirectory() override;
    std::uint32_t LastError() const override { return m_lastError; }

    std::vector<std::string> log;  ///< "copy A -> B", "move A -> B", "remove A", "mkdir A", "rmdir A"

private:
    struct Node {
        enum Kind { kFile, kDirectory, kLink } kind;
        std::string content;  // a file's bytes, or a link's target
        bool linkToDirectory = false;
        std::int64_t modificationTime = 0;
        std::uint32_t attributes = 0;
    };
    friend class FakeOutputFile;

public:
    bool Fails(const std::string& operation, const std::string& path);
    void Store(const std::string& path, const std::string& content, std::int64_t time, std::uint32_t attributes);

private:
    bool Fail(std::uint32_t code);
    bool ParentIsDirectory(const std::string& path) const;
    const Node* Lookup(const std::string& path) const;
    std::string Resolve(std::string path, int depth) const;

    std::map<std::string, Node> m_nodes;
    std::map<std::pair<std::string, std::string>, std::uint32_t> m_failures;
    std::optional<std::uint64_t> m_freeSpace;
    std::atomic<std::uint32_t> m_lastError{0};  // output files fail on other threads too
};

/// Error codes the fake uses, with the values of the platform's own.
std::uint32_t NotFoundError();
std::uint32_t AccessDeniedError();

}  // namespace vormlift::testing
