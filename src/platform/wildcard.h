#pragma once

#include <string>

namespace vormlift {

/// True when `name` holds '*' or '?'.
bool HasWildcards(const std::string& name);

/// Matches one path component against a pattern with '*' (any run) and '?' (any one
/// character, UTF-8 aware), byte for byte otherwise. "*.*" matches every name, as on Windows.
bool MatchesWildcard(const std::string& pattern, const std::string& name);

}  // namespace vormlift
