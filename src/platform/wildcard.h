#pragma once

#include <string>

namespace vormlift {

/// True when `name` holds '*' or '?'.
bool HasWildcards(const std::string& name);

/// True when the last part of `path` (see base/path.h for `separator`) holds a wildcard: the
/// path names the matches of a pattern, not one entry.
bool IsPatternPath(const std::string& path, char separator);

/// Matches one path component against a pattern with '*' (any run) and '?' (any one
/// character, UTF-8 aware), byte for byte otherwise. "*.*" matches every name, as on Windows.
bool MatchesWildcard(const std::string& pattern, const std::string& name);

}  // namespace vormlift
