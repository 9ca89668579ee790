/*
 * Paths are handled as text. RootLength finds the drive, share or separator that begins a path;
 * the other functions split at the last separator or compare prefixes, and NormalisedParts applies
 * "." and ".." for IsEmptyOrRoot. On Windows '/' also separates, and ASCII letters compare folded
 * to lower case.
 */
#include "base/path.h"

#include <vector>

namespace vormlift {

namespace {

bool IsSeparator(char ch, char separator) { return ch == separator || (separator == '\\' && ch == '/'); }

char Folded(char ch, char separator) {
    return separator == '\\' && ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

// The length of the root that begins `path`: "/" or "\", "C:" with its separator if any,
// "\\server\share"; 0 for a relative path.
std::size_t RootLength(std::string_view path, char separator) {
    if (separator != '\\') return !path.empty() && path[0] == '/' ? 1 : 0;
    if (path.size() >= 2 && IsSeparator(path[0], separator) && IsSeparator(path[1], separator)) {
        // For "\\server\share\x" the first pass stops at the separator after "server" and steps
        // past it. The second stops at the one after "share", giving 14, the length of
        // "\\server\share".
        std::size_t end = 2;
        for (int part = 0; part < 2 && end <= path.size(); ++part) {
            while (end < path.size() && !IsSeparator(path[end], separator)) ++end;
            if (part == 0) ++end;
        }
        // With "\\server" alone the first pass steps one past the end, giving 9 for a length of 8,
        // so the result is capped.
        return std::min(end, path.size());
    }
    if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && IsSeparator(path[2], separator) ? 3 : 2;
    return !path.empty() && IsSeparator(path[0], separator) ? 1 : 0;
}

// The parts of `path` after its root, with "." dropped and ".." applied.
std::vector<std::string_view> NormalisedParts(std::string_view path, char separator, bool rooted) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The <= lets the last part, after the final separator, be read; empty parts from doubled or
    // trailing separators are skipped.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end], separator)) ++end;
        const std::string_view part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        // ".." cancels the part before it and is dropped at a root, but a relative path keeps
        // leading ones: "a/../../b" gives "..", "b".
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!rooted) {
                parts.push_back(part);
            }
            continue;
        }
        parts.push_back(part);
    }
    return parts;
}

}  // namespace

std::size_t LastPartStart(std::string_view path, char separator) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (IsSeparator(path[i - 1], separator)) return i;
    }
    // "C:name" is the name in the drive's current folder.
    return separator == '\\' && path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

std::string LastPart(std::string_view path, char separator) {
    return std::string(path.substr(LastPartStart(path, separator)));
}

std::string GetDirectoryPart(std::string_view path, char separator) {
    for (std::size_t i = path.size(); i > 1; --i) {
        if (IsSeparator(path[i - 1], separator)) return std::string(path.substr(0, i - 1));
    }
    return std::string();
}

std::string ParentPath(std::string_view path, char separator) {
    const std::size_t start = LastPartStart(path, separator);
    if (start == 0) return std::string();
    const std::size_t root = RootLength(path, separator);
    // The last part follows the root directly: "C:name" gives "C:" and "/c" gives "/".
    if (start <= root) return std::string(path.substr(0, root));
    std::size_t end = start - 1;
    while (end > root && IsSeparator(path[end - 1], separator)) --end;  // "a//b" holds "b" in "a"
    return std::string(path.substr(0, end));
}

std::string JoinPath(std::string_view folder, std::string_view name, char separator) {
    std::string joined(folder);
    // No separator is added after one already there or before an empty name: "a/" and "b" give
    // "a/b".
    if (!joined.empty() && !IsSeparator(joined.back(), separator) && !name.empty()) joined += separator;
    joined += name;
    return joined;
}

std::string BesidePath(std::string_view path, std::string_view name, char separator) {
    std::string beside(path.substr(0, LastPartStart(path, separator)));
    beside += name;
    return beside;
}

bool IsAbsolutePath(std::string_view path, char separator) {
    const std::size_t root = RootLength(path, separator);
    if (separator != '\\') return root == 1;
    // "C:" alone is the drive's current folder; a share has two separators first.
    return root >= 3 || (root == 2 && path[1] != ':');
}

bool IsEmptyOrRoot(std::string_view path, char separator) {
    const std::size_t root = RootLength(path, separator);
    // "/a/.." leaves no parts and is a root; "../" leaves ".." and is not.
    const std::vector<std::string_view> parts = NormalisedParts(path.substr(root), separator, root > 0);
    return parts.empty();
}

bool IsSameOrBelow(std::string_view path, std::string_view folder, char separator) {
    if (path.size() == folder.size()) {
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (Folded(path[i], separator) != Folded(folder[i], separator)) return false;
        }
        return true;
    }
    return IsBelow(path, folder, separator);
}

bool IsBelow(std::string_view path, std::string_view folder, char separator) {
    if (folder.empty() || path.size() <= folder.size()) return false;
    for (std::size_t i = 0; i < folder.size(); ++i) {
        if (Folded(path[i], separator) != Folded(folder[i], separator)) return false;
    }
    // The text after the folder must start a new part: "ab" is not below "a", but "/x" is below
    // "/" because that folder ends in a separator.
    return IsSeparator(folder.back(), separator) || IsSeparator(path[folder.size()], separator);
}

}  // namespace vormlift
