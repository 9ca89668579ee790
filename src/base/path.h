#pragma once

#include <string>
#include <string_view>

namespace vormlift {

// Paths as text, for either system: `separator` is '/' for a Linux path and '\\' for a
// Windows path, in which '/' separates too, a drive ("C:") or share ("\\server\share") may
// begin the path, and names compare without regard to case. Nothing here asks the file system.

/// Where the last part of `path` begins: just after its last separator, 0 when it has none.
std::size_t LastPartStart(std::string_view path, char separator);

/// The last part of `path`: "c" for "a/b/c", "" for "a/b/", `path` itself without a separator.
std::string LastPart(std::string_view path, char separator);

/// The text of `path` before its last separator: empty when it has none or when that separator
/// comes first ("" for "/c"); "C:\\dir" for "C:\\dir\\". ParentPath names the root instead.
std::string GetDirectoryPart(std::string_view path, char separator);

/// The folder that holds the last part of `path`, without the separator before that part
/// unless it is the root's own: "a/b" for "a/b/c", "/" for "/c", "C:\\" for "C:\\c", "" for "c".
std::string ParentPath(std::string_view path, char separator);

/// `folder` and `name` with one separator between them; `name` alone when `folder` is empty.
std::string JoinPath(std::string_view folder, std::string_view name, char separator);

/// `name` in the folder of `path`: "a/b/n" for "a/b/c".
std::string BesidePath(std::string_view path, std::string_view name, char separator);

/// True when `path` begins at a root: "/" on Linux; a drive with its separator ("C:\\") or a
/// share on Windows, where "\\x" and "C:x" depend on the current drive and folder.
bool IsAbsolutePath(std::string_view path, char separator);

/// True when `path` is empty or names a root once "." and ".." are applied: "/" on Linux;
/// a drive, "\" or a share on Windows.
bool IsEmptyOrRoot(std::string_view path, char separator);

/// True when `path` equals `folder` or lies below it, compared as text.
bool IsSameOrBelow(std::string_view path, std::string_view folder, char separator);

/// True when `path` lies below `folder`, compared as text.
bool IsBelow(std::string_view path, std::string_view folder, char separator);

}  // namespace vormlift
