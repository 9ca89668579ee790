/*
 * Both UnzipArchive overloads pass their arguments to one Unpack helper. It adds a separator to
 * the target if it lacks one, runs an ArchiveUnpacker, and returns the unpacker's tally and
 * failure text through optional out-parameters. The overloads differ only in their worker count
 * and in whether small entries may go to one thread.
 */
#include "unzip/unzip_action.h"

#include <algorithm>
#include <utility>

#include "base/ordered_pipeline.h"
#include "platform/path_style.h"
#include "unzip/archive_unpacker.h"

namespace vormlift {

namespace {

// On a backslash platform a trailing "/" counts too, so "C:\out/" gets no second separator. An
// empty path never ends in one.
bool EndsWithSeparator(const std::string& path) {
    if (path.empty()) return false;
    return path.back() == kPathSeparator || (kPathSeparator == '\\' && path.back() == '/');
}

bool Unpack(FileSystem& files, std::string source, std::string target, unsigned workers, bool oneForSmallEntries,
            ObjectTally* tally, ProgressSink* progress, std::shared_ptr<InputFile> archive, std::string* why) {
    // The unpacker always receives a target that ends in a separator: "out" becomes "out/" where
    // kPathSeparator is '/'.
    if (!EndsWithSeparator(target)) target += kPathSeparator;
    ArchiveUnpacker unpacker(files, std::move(source), std::move(target), progress, std::move(archive));
    // A worker count of 0 is raised to 1.
    const bool unpacked = unpacker.Run(std::max(workers, 1u), oneForSmallEntries);
    // Counts are added, not assigned, so one ObjectTally can sum several archives.
    if (tally != nullptr) {
        tally->files += unpacker.Tally().files;
        tally->bytes += unpacker.Tally().bytes;
    }
    // `why` is written only on failure; after a success it keeps whatever the caller put there.
    if (!unpacked && why != nullptr) *why = unpacker.Failure();
    return unpacked;
}

}  // namespace

bool UnzipArchive(FileSystem& files, std::string source, std::string target, ObjectTally* tally,
                  ProgressSink* progress, std::shared_ptr<InputFile> archive, std::string* why) {
    // Passing true lets the unpacker use one thread for entries that average small.
    return Unpack(files, std::move(source), std::move(target), SideBySideWorkers(), true, tally, progress,
                  std::move(archive), why);
}

bool UnzipArchive(FileSystem& files, std::string source, std::string target, unsigned workers, ObjectTally* tally,
                  ProgressSink* progress, std::shared_ptr<InputFile> archive, std::string* why) {
    // Passing false keeps the caller's worker count whatever the entry sizes.
    return Unpack(files, std::move(source), std::move(target), workers, false, tally, progress, std::move(archive),
                  why);
}

}  // namespace vormlift
