#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vormlift {

class FileSystem;

/// A file that RemoveTree could not delete, or a path it refused to remove.
class RemoveTreeError : public std::exception {
public:
    RemoveTreeError(std::string path, std::uint32_t code) : m_path(std::move(path)), m_code(code) {}
    const char* what() const noexcept override { return "tree removal failed"; }
    const std::string& Path() const { return m_path; }
    std::uint32_t Code() const { return m_code; }

private:
    std::string m_path;
    std::uint32_t m_code;
};

/// Creates the missing directories along `path` (prefixes of three characters or more);
/// failures are silent and show later when a file operation into them fails.
void CreateDirectoryChain(FileSystem& files, std::string path);

/// True when `path` names an existing entry that is not a directory.
bool IsExistingFile(FileSystem& files, const std::string& path);

/// Deletes the directory `path` with everything in it, bottom up. A symbolic link, junction
/// or other reparse point is removed itself, never followed. Stops at the first file that
/// cannot be deleted and throws RemoveTreeError with its path and the platform's code.
/// Refuses an empty path, and a path whose real place is a root however it is spelt, with the
/// invalid-argument code (a place that cannot be decided with the platform's code).
/// Directories that cannot be removed stay without a report.
void RemoveTree(FileSystem& files, std::string path);

/// The text of `path` before its last separator; empty when there is none or it comes first.
std::string GetDirectoryPart(const std::string& path);

/// True when `path` is empty or names a root: "/" on Linux; a drive, "\" or a share on Windows.
bool IsEmptyOrRoot(const std::string& path, char separator);

/// True when the real path `inner` equals `outer` or lies below it (ignoring case on Windows).
bool IsSameOrInside(const std::string& inner, const std::string& outer);

}  // namespace vormlift
