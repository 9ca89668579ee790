#pragma once

#include <string>

namespace vormlift {

/// True when an entry name may be joined to the target directory: it is not empty, does not
/// begin with "/" or "\", holds no ":" (a drive or a stream), and has no ".." part between
/// "/" or "\" separators. Backslashes count as separators here on every platform.
bool IsSafeEntryName(const std::string& name);

}  // namespace vormlift
