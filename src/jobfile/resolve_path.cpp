#include "jobfile/resolve_path.h"

#include <algorithm>

#include "base/text.h"

namespace vormlift {

std::string ResolveRelativePath(std::string path, const std::string& programDir, char separator) {
    if (separator == '/') std::replace(path.begin(), path.end(), '\\', '/');
    if (path.size() >= 2 && path[0] == '.' && path[1] == separator) path = programDir + path.substr(2);
    // A root spelt as separators alone stays a root: emptied it would name nothing at all.
    const bool onlySeparators = !path.empty() && path.find_first_not_of(separator) == std::string::npos;
    TrimChar(path, separator, kTrimEnd);
    return onlySeparators ? std::string(1, separator) : path;
}

}  // namespace vormlift
