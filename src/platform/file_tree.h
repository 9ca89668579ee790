#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace vormlift {

class FileSystem;

// Whole directory trees, through any FileSystem: made, removed and compared by one set of rules.

/// How CreateDirectoryChain walks.
struct ChainRules {
    /// Directories taken to exist without asking the file system; each found or made is added.
    std::unordered_set<std::string>* known = nullptr;
    /// Only the directories whose path is longer than this are looked at: the leading part of
    /// `path` up to here is taken to exist.
    std::size_t from = 0;
    /// Whether a link to a directory may stand on the way. Where it may not (an archive's
    /// entry must land below the target, not wherever a link points), it stops the chain.
    bool throughLinks = true;
};

/// What CreateDirectoryChain did.
struct DirectoryChain {
    std::vector<std::string> made;  ///< the directories it made, outermost first
    std::string failed;             ///< the first one neither there nor made; empty when none
    std::uint32_t error = 0;        ///< the platform's code for `failed`
};

/// Makes the missing directories along `path` (a trailing separator changes nothing): every
/// leading part longer than two characters that is no root (so never a drive, a share, or a
/// relative first part of one or two characters). Stops at the first that is neither there nor
/// can be made, a file or a link that `rules` do not allow standing in its place: the deeper
/// ones could not be made either.
DirectoryChain CreateDirectoryChain(FileSystem& files, const std::string& path, const ChainRules& rules = {});

/// True when `path` names an existing entry that is not a directory.
bool IsExistingFile(FileSystem& files, const std::string& path);

/// What RemoveDirectoriesOnly leaves.
struct TreeRemoval {
    enum class Outcome {
        kRemoved,    ///< nothing is left
        kHoldsMore,  ///< a file or link stands in it; nothing was removed above it
        kFailed,     ///< `failed` could not be removed, or the place could not be decided (`error`)
        kRefused,    ///< the path, or its real place, is a root: nothing was touched
    } outcome = Outcome::kRemoved;
    std::string failed;  ///< the entry that ended the removal
    std::uint32_t error = 0;
    explicit operator bool() const { return outcome == Outcome::kRemoved; }
};

/// Deletes the directory `path` with everything in it, bottom up; a file at `path` is simply
/// deleted. A symbolic link, junction or other reparse point is removed itself, never
/// followed; with `readOnlyToo` a file marked read-only is made writable first. Stops at the
/// first file that cannot be deleted and throws FileError with its path and the platform's
/// code. Refuses an empty path, and a path whose real place is a root however it is spelt,
/// with the invalid-argument code (a place that cannot be decided, with the platform's code).
/// Directories that cannot be removed stay without a report.
void RemoveTree(FileSystem& files, const std::string& path, bool readOnlyToo = false);

/// Removes the directory `path` once nothing but directories is in it, bottom up, with the
/// guards of RemoveTree; a file or link anywhere in it keeps it and everything above that entry.
TreeRemoval RemoveDirectoriesOnly(FileSystem& files, const std::string& path);

/// The pattern that searches the whole inside of `directory`: the directory, a separator and
/// "*.*" (which also yields "." and "..").
std::string InsideOf(const std::string& directory);

/// The absolute, normalised form of `path` with its last part as written: the directory that
/// holds it resolved as FileSystem::RealPath does (links on the way included), so that a link
/// named last stays the link it is. Empty for an empty `path`, or when the directory cannot be
/// decided (LastError() of `files` set).
std::string AbsolutePath(FileSystem& files, const std::string& path);

/// True when the real path `inner` equals `outer` or lies below it (ignoring case on Windows).
bool IsSameOrInside(const std::string& inner, const std::string& outer);

}  // namespace vormlift
