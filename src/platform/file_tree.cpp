/*
 * Builds the tree operations declared in file_tree.h on the FileSystem interface alone. Directory
 * chains are made by checking each leading part of a path with Find and making the missing ones
 * with MakeDirectory. Both removals list a directory with Find on an InsideOf pattern and recurse
 * depth first, so children go before their parent. Both pass through CheckNotARoot, which refuses
 * a path that is a root, or resolves to one through RealPath. Failures travel as TreeRemoval
 * values, and RemoveTree turns them into a thrown FileError.
 */
#include "platform/file_tree.h"

#include <algorithm>

#include "base/path.h"
#include "platform/case_mapping.h"
#include "platform/file_system.h"
#include "platform/path_style.h"

namespace vormlift {

namespace {

using Outcome = TreeRemoval::Outcome;

TreeRemoval Failure(Outcome outcome, const std::string& path, std::uint32_t error) { return {outcome, path, error}; }

// The job may have written a file read-only; where asked, it goes all the same.
bool RemoveEntry(FileSystem& files, const std::string& path, bool readOnlyToo) {
    if (files.RemoveFile(path)) return true;
    // Read-only is cleared only after a first failure and only when the entry really is read-only,
    // followed by a single retry. LastError then holds the code of whichever step failed last.
    return readOnlyToo && files.IsReadOnly(path) && files.ClearReadOnly(path) && files.RemoveFile(path);
}

// Only a file or link that cannot be removed ends the walk. A directory whose removal fails stays
// without a failure, as does an unreadable listing, which simply yields fewer entries.
TreeRemoval RemoveContentsAndSelf(FileSystem& files, const std::string& directory, bool readOnlyToo) {
    const SearchResult found = files.Find(InsideOf(directory));
    for (const FoundEntry& entry : found.entries) {
        // "*.*" also yields "." and "..". Following them would recurse into the directory itself
        // and into its parent.
        if (entry.IsDots()) continue;
        const std::string path = JoinPath(directory, entry.name, kPathSeparator);
        // A link to a directory is removed as an entry and never descended into.
        if (entry.isDirectory && !entry.isLink) {
            if (TreeRemoval inner = RemoveContentsAndSelf(files, path, readOnlyToo); !inner) return inner;
        } else if (!RemoveEntry(files, path, readOnlyToo)) {
            return Failure(Outcome::kFailed, path, files.LastError());
        }
    }
    files.RemoveEmptyDirectory(directory);
    return {};
}

// Unlike RemoveContentsAndSelf, a listing error or any file or link stops the walk. The
// directories above that entry stay, while sibling directories visited earlier are already gone.
TreeRemoval RemoveDirectoriesBelow(FileSystem& files, const std::string& directory) {
    const SearchResult found = files.Find(InsideOf(directory));
    if (found.error != 0) return Failure(Outcome::kFailed, directory, found.error);
    for (const FoundEntry& entry : found.entries) {
        if (entry.IsDots()) continue;
        const std::string path = JoinPath(directory, entry.name, kPathSeparator);
        if (!entry.isDirectory || entry.isLink) return Failure(Outcome::kHoldsMore, path, 0);
        if (TreeRemoval inner = RemoveDirectoriesBelow(files, path); !inner) return inner;
    }
    if (!files.RemoveEmptyDirectory(directory)) return Failure(Outcome::kFailed, directory, files.LastError());
    return {};
}

std::string WithoutTrailingSeparator(std::string path) {
    // A lone separator is kept. Example: "C:\a\" becomes "C:\a", and "C:\" becomes "C:".
    if (path.size() > 1 && path.back() == kPathSeparator) path.pop_back();
    return path;
}

// The guards of both removals: nothing spelt as a root, nothing whose real place is one. The
// place decides, not the spelling: "..", "link/." and "C:\.." may all be a root.
TreeRemoval CheckNotARoot(FileSystem& files, const std::string& named, const std::string& path) {
    // "C:" alone is also the drive's current directory.
    if (IsEmptyOrRoot(path, kPathSeparator)) return Failure(Outcome::kRefused, named, kInvalidArgumentError);
    // RealPath resolves links and ".." through the file system, so a path such as "link\." that
    // leads to a root is caught here although its spelling is not a root.
    const std::string real = files.RealPath(path);
    if (real.empty()) return Failure(Outcome::kFailed, named, files.LastError());
    if (IsEmptyOrRoot(real, kPathSeparator)) return Failure(Outcome::kRefused, named, kInvalidArgumentError);
    return {};
}

}  // namespace

// Checks the prefix before each separator found from `rules.from` on, then the whole path when
// find returns npos. Example: for "C:\a\b" from 0, "C:" is skipped (not longer than 2), then
// "C:\a" and "C:\a\b" are checked.
DirectoryChain CreateDirectoryChain(FileSystem& files, const std::string& given, const ChainRules& rules) {
    DirectoryChain chain;
    const std::string path = WithoutTrailingSeparator(given);
    for (std::size_t pos = path.find(kPathSeparator, rules.from);; pos = path.find(kPathSeparator, pos + 1)) {
        const std::string prefix = path.substr(0, pos);
        const bool last = pos == std::string::npos;
        if (prefix.size() > std::max<std::size_t>(rules.from, 2) && !IsEmptyOrRoot(prefix, kPathSeparator) &&
            (rules.known == nullptr || rules.known->count(prefix) == 0)) {
            const SearchResult found = files.Find(prefix);
            // Find on a plain path yields at most one entry, the one named.
            const bool there = !found.entries.empty();
            const bool directory = there && found.entries.front().isDirectory &&
                                   (rules.throughLinks || !found.entries.front().isLink);
            // When MakeDirectory fails, the branch below reports the prefix with that call's code.
            // An existing directory just passes on to the next prefix.
            if (!there && files.MakeDirectory(prefix)) {
                chain.made.push_back(prefix);
            } else if (!directory) {
                chain.failed = prefix;
                // Something there that is no allowed directory, a file or a link the rules refuse,
                // gets the already-exists code.
                chain.error = there ? kAlreadyExistsError : files.LastError();
                return chain;
            }
            // Recorded whether found or made, so a later chain through the same set skips it
            // without a lookup.
            if (rules.known != nullptr) rules.known->insert(prefix);
        }
        if (last) return chain;
    }
}

bool IsExistingFile(FileSystem& files, const std::string& path) {
    const SearchResult found = files.Find(path);
    // The IsDots check keeps a path ending in "." or "..", which Find reports under that name,
    // from counting as a file.
    return !found.entries.empty() && !found.entries.front().IsDots() && !found.entries.front().isDirectory;
}

void RemoveTree(FileSystem& files, const std::string& named, bool readOnlyToo) {
    const std::string path = WithoutTrailingSeparator(named);
    if (IsEmptyOrRoot(path, kPathSeparator)) throw FileError(named, kInvalidArgumentError);
    const SearchResult self = files.Find(path);
    TreeRemoval removal;
    // A file or link skips the root guard because only the entry itself is removed. When Find
    // finds nothing, the path takes the directory branch and its guard.
    if (!self.entries.empty() && (self.entries.front().isLink || !self.entries.front().isDirectory)) {
        // A link goes itself, never what it points to; a file is simply removed.
        if (!RemoveEntry(files, path, readOnlyToo)) removal = Failure(Outcome::kFailed, path, files.LastError());
    } else {
        removal = CheckNotARoot(files, named, path);
        if (removal) removal = RemoveContentsAndSelf(files, path, readOnlyToo);
    }
    if (!removal) throw FileError(removal.failed, removal.error);
}

TreeRemoval RemoveDirectoriesOnly(FileSystem& files, const std::string& named) {
    const std::string path = WithoutTrailingSeparator(named);
    // The guard runs before any removal, so a refused path has nothing touched.
    if (TreeRemoval guard = CheckNotARoot(files, named, path); !guard) return guard;
    return RemoveDirectoriesBelow(files, path);
}

// Example: "C:\a" gives "C:\a\*.*".
std::string InsideOf(const std::string& directory) { return directory + kPathSeparator + "*.*"; }

bool IsSameOrInside(const std::string& inner, const std::string& outer) {
    // Windows compares names without regard to case, beyond ASCII too.
    const bool ignoreCase = kPathSeparator == '\\';
    // Both sides are lowercased before comparing, so "C:\Data\x" lies inside "c:\data".
    return IsSameOrBelow(ignoreCase ? ToLower(inner) : inner, ignoreCase ? ToLower(outer) : outer, kPathSeparator);
}

std::string AbsolutePath(FileSystem& files, const std::string& path) {
    if (path.empty()) return std::string();
    const std::string name = LastPart(path, kPathSeparator);
    // A path ending in a separator, "." or ".." has no last part of its own to keep, so the whole
    // path is resolved. Example: "out\link" resolves "out" and joins "link" unresolved.
    if (name.empty() || name == "." || name == "..") return files.RealPath(path);
    std::string directory = ParentPath(path, kPathSeparator);
    if (directory.empty()) directory = ".";
    // "C:" alone would be the drive's current directory.
    if (directory.size() == 2 && directory[1] == ':') directory += kPathSeparator;
    const std::string real = files.RealPath(directory);
    // An empty result means RealPath failed, and the code it recorded stays in LastError of
    // `files`.
    if (real.empty()) return real;
    return JoinPath(real, name, kPathSeparator);
}

}  // namespace vormlift
