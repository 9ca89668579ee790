#pragma once

#include <string>

namespace vormlift {

/// Flag bit 11 of an entry: its name (and comment) are UTF-8.
inline constexpr unsigned kUtf8NameFlag = 0x0800;

/// An entry name as UTF-8: as stored when the entry is flagged UTF-8 or the bytes are valid
/// UTF-8 (what the zip tools of Linux write unflagged), else read as code page 437 (the
/// format's own, which Windows' zip writer uses).
std::string EntryNameAsUtf8(const std::string& stored, bool flaggedUtf8);

/// True when an entry name may be joined to the target directory: it is not empty, does not
/// begin with "/" or "\", holds no ":" (a drive or a stream), and has no ".." part between
/// "/" or "\" separators. Backslashes count as separators here on every platform.
bool IsSafeEntryName(const std::string& name);

/// Whether `name` ends with a separator ("/" or "\"): the entry is a directory.
bool NamesDirectory(const std::string& name);

/// The parts of `name` between "/" or "\" separators, without empty and "." parts, joined with
/// `separator`; a directory's name loses its final separator.
std::string EntryPath(const std::string& name, char separator);

}  // namespace vormlift
