/*
 * Path tests and tree operations over FileSystem. NormalisedParts applies "." and ".." to the
 * text, so that IsEmptyOrRoot judges the place a spelling names. RemoveTree guards the recursive
 * RemoveContentsAndSelf with IsEmptyOrRoot on both the spelt path and the real path.
 */
#include "exec/file_helpers.h"

#include <vector>

#include "base/text.h"
#include "platform/case_mapping.h"
#include "platform/file_system.h"
#include "platform/path_style.h"

namespace vormlift {

namespace {

void RemoveContentsAndSelf(FileSystem& files, const std::string& directory) {
    const SearchResult found = files.Find(InsideOf(directory));
    for (const FoundEntry& entry : found.entries) {
        if (entry.IsDots()) continue;
        const std::string path = directory + kPathSeparator + entry.name;
        // Links are never entered: a link to a directory is removed as a file, so nothing outside
        // the tree is deleted.
        if (entry.isDirectory && !entry.isLink) {
            RemoveContentsAndSelf(files, path);
        } else if (!files.RemoveFile(path)) {
            throw FileError(path, files.LastError());
        }
    }
    files.RemoveEmptyDirectory(directory);
}

// The parts of `path` with "." dropped and ".." applied.
std::vector<std::string> NormalisedParts(const std::string& path, char separator, bool absolute) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The <= also visits the text after the last separator. Doubled, leading and trailing
    // separators give empty parts, which are dropped.
    while (start <= path.size()) {
        auto end = path.find(separator, start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        // ".." removes the part before it. With none left, a relative path keeps the ".." and an
        // absolute one stays at the root: "a/../../b" gives "..", "b", while "/a/../.." gives
        // nothing.
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
            continue;
        }
        parts.push_back(part);
    }
    return parts;
}

}  // namespace

bool IsEmptyOrRoot(const std::string& path, char separator) {
    const bool absolute = !path.empty() && path.front() == separator;
    const std::vector<std::string> parts = NormalisedParts(path, separator, absolute);
    // No parts left means "", "/", "." or a spelling such as "a/.." that comes back to where it
    // started.
    if (parts.empty()) return true;
    if (separator == '/') return false;
    const bool drive = parts.front().size() == 2 && parts.front()[1] == ':';
    if (drive && parts.size() == 1) return true;
    const bool share = path.compare(0, 2, "\\\\") == 0;
    return share && parts.size() <= 2;
}

void CreateDirectoryChain(FileSystem& files, std::string path) {
    if (path.empty() || path.back() != kPathSeparator) path += kPathSeparator;
    for (std::size_t pos = path.find(kPathSeparator); pos != std::string::npos;
         pos = path.find(kPathSeparator, pos + 1)) {
        const std::string prefix = path.substr(0, pos);
        // Prefixes of two characters or fewer are skipped, such as "" before a leading separator
        // and a drive "C:". The separator added above makes the full path the last prefix.
        if (prefix.size() > 2 && !files.Exists(prefix)) files.MakeDirectory(prefix);
    }
}

bool IsExistingFile(FileSystem& files, const std::string& path) {
    const SearchResult found = files.Find(path);
    return !found.entries.empty() && !found.entries.front().IsDots() && !found.entries.front().isDirectory;
}

void RemoveTree(FileSystem& files, std::string path) {
    const std::string named = path;
    // Without the trailing separator the path names the entry itself, so the link test below sees
    // the link and not its contents.
    if (!path.empty() && path.back() == kPathSeparator) path.pop_back();
    // Spelt as a root ("/", "C:", which is also the drive's current directory, "\\server\share").
    if (IsEmptyOrRoot(path, kPathSeparator)) throw FileError(named, kInvalidArgumentError);
    const SearchResult self = files.Find(path);
    if (!self.entries.empty() && self.entries.front().isLink) {
        // The path itself is a link: remove the link, not what it points to.
        if (!files.RemoveFile(path)) throw FileError(path, files.LastError());
        return;
    }
    // The place decides, not the spelling: "..", "link/." and "C:\.." may all be a root.
    const std::string real = files.RealPath(path);
    if (real.empty()) throw FileError(named, files.LastError());
    if (IsEmptyOrRoot(real, kPathSeparator)) throw FileError(named, kInvalidArgumentError);
    RemoveContentsAndSelf(files, path);
}

bool IsSameOrInside(const std::string& inner, const std::string& outer) {
    const bool ignoreCase = kPathSeparator == '\\';
    const std::string in = ignoreCase ? ToLower(inner) : inner;
    std::string out = ignoreCase ? ToLower(outer) : outer;
    if (in == out) return true;
    // The added separator keeps "C:\ab" from counting as inside "C:\a".
    if (out.empty() || out.back() != kPathSeparator) out += kPathSeparator;
    return in.compare(0, out.size(), out) == 0;
}

std::string InsideOf(const std::string& directory) { return directory + kPathSeparator + "*.*"; }

std::string GetDirectoryPart(const std::string& path) {
    const auto last = path.rfind(kPathSeparator);
    return last == std::string::npos || last == 0 ? std::string() : path.substr(0, last);
}

std::string AbsolutePath(FileSystem& files, const std::string& path) {
    if (path.empty()) return std::string();
    const auto last = path.rfind(kPathSeparator);
    const std::string name = last == std::string::npos ? path : path.substr(last + 1);
    if (name.empty() || name == "." || name == "..") return files.RealPath(path);
    // With no separator the entry lies in "."; a separator at position 0 means the root itself,
    // kept as that one character.
    const std::string directory = last == std::string::npos ? std::string(".") : last == 0 ? path.substr(0, 1)
                                                                                            : path.substr(0, last);
    // "C:" alone would be the drive's current directory.
    std::string real = files.RealPath(directory.size() == 2 && directory[1] == ':' ? directory + kPathSeparator : directory);
    if (real.empty()) return real;
    // A root such as "/" already ends in the separator and is not given a second one.
    if (real.back() != kPathSeparator) real += kPathSeparator;
    return real + name;
}

}  // namespace vormlift
