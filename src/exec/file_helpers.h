#pragma once

#include <string>

namespace vormlift {

class FileSystem;

/// Creates the missing directories along `path` (prefixes of three characters or more);
/// failures are silent and show later when a file operation into them fails.
void CreateDirectoryChain(FileSystem& files, std::string path);

/// True when `path` names an existing entry that is not a directory.
bool IsExistingFile(FileSystem& files, const std::string& path);

/// Deletes the directory `path` with everything in it, bottom up. A symbolic link, junction
/// or other reparse point is removed itself, never followed. Stops at the first file that
/// cannot be deleted and throws FileError with its path and the platform's code.
/// Refuses an empty path, and a path whose real place is a root however it is spelt, with the
/// invalid-argument code (a place that cannot be decided with the platform's code).
/// Directories that cannot be removed stay without a report.
void RemoveTree(FileSystem& files, std::string path);

/// The pattern that searches the whole inside of `directory`: the directory, a separator and
/// "*.*" (which also yields "." and "..").
std::string InsideOf(const std::string& directory);

/// The text of `path` before its last separator; empty when there is none or it comes first.
std::string GetDirectoryPart(const std::string& path);

/// The absolute, normalised form of `path` with its last part as written: the directory that
/// holds it resolved as FileSystem::RealPath does (links on the way included), so that a link
/// named last stays the link it is. Empty for an empty `path`, or when the directory cannot be
/// decided (LastError() of `files` set).
std::string AbsolutePath(FileSystem& files, const std::string& path);

/// True when `path` is empty or names a root: "/" on Linux; a drive, "\" or a share on Windows.
bool IsEmptyOrRoot(const std::string& path, char separator);

/// True when the real path `inner` equals `outer` or lies below it (ignoring case on Windows).
bool IsSameOrInside(const std::string& inner, const std::string& outer);

}  // namespace vormlift
