#include "unzip/unzip_action.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/path_style.h"
#include "unzip/archive_unpacker.h"

namespace vormlift {

namespace {

constexpr unsigned kMostWorkers = 4;

bool EndsWithSeparator(const std::string& path) {
    if (path.empty()) return false;
    return path.back() == kPathSeparator || (kPathSeparator == '\\' && path.back() == '/');
}

bool Unpack(FileSystem& files, std::string source, std::string target, unsigned workers, bool oneForSmallEntries) {
    if (!EndsWithSeparator(target)) target += kPathSeparator;
    ArchiveUnpacker unpacker(files, std::move(source), std::move(target));
    return unpacker.Run(std::max(workers, 1u), oneForSmallEntries);
}

}  // namespace

bool UnzipArchive(FileSystem& files, std::string source, std::string target) {
    const unsigned cores = std::thread::hardware_concurrency();
    return Unpack(files, std::move(source), std::move(target), std::clamp(cores, 1u, kMostWorkers), true);
}

bool UnzipArchive(FileSystem& files, std::string source, std::string target, unsigned workers) {
    return Unpack(files, std::move(source), std::move(target), workers, false);
}

}  // namespace vormlift
