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

bool UnzipArchive(FileSystem& files, std::string source, std::string target) {
    return UnzipArchive(files, std::move(source), std::move(target), nullptr);
}

bool UnzipArchive(FileSystem& files, std::string source, std::string target, ProgressSink* progress) {
    const unsigned cores = std::thread::hardware_concurrency();
    return UnzipArchive(files, std::move(source), std::move(target), std::clamp(cores, 1u, kMostWorkers), progress);
}

bool UnzipArchive(FileSystem& files, std::string source, std::string target, unsigned workers,
                  ProgressSink* progress) {
    if (!EndsWithSeparator(target)) target += kPathSeparator;
    ArchiveUnpacker unpacker(files, std::move(source), std::move(target), progress);
    return unpacker.Run(std::max(workers, 1u));
}

}  // namespace vormlift
