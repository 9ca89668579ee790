#pragma once

// Looking at what landed on disk, the same way on every platform.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/path_style.h"

namespace vormlift::testing {

/// A relative path written with '/' in the platform's form.
inline std::string Native(std::string relative) {
    std::replace(relative.begin(), relative.end(), '/', kPathSeparator);
    return relative;
}

/// Every path under `directory`, relative to it, with '/' and a trailing '/' for directories,
/// sorted; links are listed, not followed.
inline std::vector<std::string> TreeListing(const std::string& directory) {
    namespace fs = std::filesystem;
    const fs::path root = fs::u8path(directory);
    std::vector<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string relative = it->path().lexically_relative(root).generic_u8string();
        if (it->is_directory() && !it->is_symlink()) relative += '/';
        paths.push_back(relative);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

/// The last-write time of `path` in seconds since 1970, or -1 when it cannot be read.
inline std::int64_t ModificationTime(const std::string& path) {
    namespace fs = std::filesystem;
    using namespace std::chrono;
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(fs::u8path(path), error);
    if (error) return -1;
    // The file clock's epoch is its own: measure it against the system clock.
    const auto fileNow = fs::file_time_type::clock::now().time_since_epoch();
    const auto systemNow = duration_cast<fs::file_time_type::duration>(system_clock::now().time_since_epoch());
    const auto sinceEpoch = time.time_since_epoch() - (fileNow - systemNow);
    return floor<seconds>(sinceEpoch + milliseconds(500)).count();  // to the nearest second
}

}  // namespace vormlift::testing
