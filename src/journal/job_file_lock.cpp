// One run at a time per job file.
#include "journal/job_file_lock.h"

#include <cstdint>
#include <cstdio>

#include "platform/case_mapping.h"
#include "platform/desktop.h"
#include "platform/file_system.h"
#include "platform/journal_store.h"
#include "platform/path_style.h"

namespace vormlift {

namespace {

constexpr unsigned kPollMilliseconds = 100;

// FNV-1a: a short name for a path of any length.
std::string Hash(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

}  // namespace

std::unique_ptr<LockedFile> HoldJobFile(FileSystem& files, JournalStore& store, Desktop& desktop,
                                        const std::string& path, unsigned waitMilliseconds, bool& held) {
    held = true;
    const std::string directory = store.Directory();
    if (directory.empty()) return nullptr;
    std::string real = files.RealPath(path);
    if (real.empty()) real = path;
    if (kPathSeparator == '\\') real = ToLower(real);  // one file, however its name is spelt
    const std::string lock = directory + "jobfile-" + Hash(real) + ".lock";
    for (unsigned waited = 0;; waited += kPollMilliseconds) {
        if (auto file = store.Hold(lock, true)) return file;
        if (waited >= waitMilliseconds) break;
        desktop.Sleep(kPollMilliseconds);
    }
    held = false;
    return nullptr;
}

}  // namespace vormlift
