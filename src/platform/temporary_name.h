#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

namespace vormlift {

/// The name under which a file is written beside its final name `name` until it is complete:
/// "." + name + ".vormlift-" + the writer's process id + "-" + a token that this process drew
/// at random + a serial number, e.g. ".app.cfg.vormlift-4711-k3x9qa1". Each call gives a new
/// name. A long `name` is cut at a character boundary so that the whole fits in 255 bytes.
std::string TemporaryNameFor(const std::string& name, std::uint32_t processId);

/// What a directory entry's name tells about a temporary file.
struct TemporaryNameWriter {
    bool isTemporary = false;    ///< the name has the form TemporaryNameFor gives
    bool isThisProcess = false;  ///< written by this very process (process id and token agree)
    std::uint32_t processId = 0;  ///< the writer's process id, when isTemporary
};

/// Reads the writer out of `name` (the entry's name alone); `currentProcessId` is this process's
/// id. A name with this process's id but another token was left by an earlier process that had
/// the same id.
TemporaryNameWriter WriterOfTemporaryName(const std::string& name, std::uint32_t currentProcessId);

/// The directories in which a file system has already looked for temporary files that killed
/// runs left, or that it made itself. Safe to use from several threads.
class SweptDirectories {
public:
    /// True only for the first call with `directory`: the caller then looks into it.
    bool FirstVisit(const std::string& directory);
    /// Records a directory that needs no look, as one this file system has just made.
    void Add(const std::string& directory);

private:
    static std::string Key(const std::string& directory);

    std::mutex m_mutex;
    std::set<std::string> m_directories;
};

}  // namespace vormlift
