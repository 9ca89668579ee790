/*
 * Rewrites a given path: backslashes become slashes on '/' systems, a leading dot-separator prefix
 * becomes the program directory, and trailing separators are removed.
 */
#include "app/resolve_path.h"

#include <algorithm>

#include "app/text.h"

namespace vormlift {

std::string ResolveRelativePath(std::string path, const std::string& programDir, char separator) {
    if (separator == '/') std::replace(path.begin(), path.end(), '\\', '/');
    if (path.size() >= 2 && path[0] == '.' && path[1] == separator) path = programDir + path.substr(2);
    TrimChar(path, separator, kTrimEnd);
    return path;
}

}  // namespace vormlift
