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

}  // namespace

bool UnzipArchive(FileSystem& files, std::string source, std::string target, ObjectTally* tally) {
    const unsigned cores = std::thread::hardware_concurrency();
    return UnzipArchive(files, std::move(source), std::move(target), std::clamp(cores, 1u, kMostWorkers), tally);
}

bool UnzipArchive(FileSystem& files, std::string source, std::string target, unsigned workers, ObjectTally* tally) {
    if (!EndsWithSeparator(target)) target += kPathSeparator;
    ArchiveUnpacker unpacker(files, std::move(source), std::move(target));
    const bool unpacked = unpacker.Run(std::max(workers, 1u));
    if (tally != nullptr) {
        tally->files += unpacker.Tally().files;
        tally->bytes += unpacker.Tally().bytes;
    }
    return unpacked;
}

}  // namespace vormlift
