#pragma once

#include <string>

#include "platform/path_style.h"

namespace vormlift {

/// Resolves a job file path for a platform whose separator is `separator`: a leading
/// "." + separator is replaced by `programDir` (once), and trailing separators are removed
/// (but one, when the path is nothing else).
/// With the separator '/', every backslash is first turned into a slash, so job files
/// written with ".\dir\file" paths work unchanged.
std::string ResolveRelativePath(std::string path, const std::string& programDir, char separator = kPathSeparator);

}  // namespace vormlift
