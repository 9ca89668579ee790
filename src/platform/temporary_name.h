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

/// The name under which a job that can be rolled back keeps the file `name` it replaces or
/// deletes until the job is done: "." + name + ".vormlift-backup-" + process id + "-" + this
/// process's token + a serial number. Temporary-file sweeps leave such names alone; the journal
/// that names them decides what becomes of them. Cut like TemporaryNameFor.
std::string BackupNameFor(const std::string& name, std::uint32_t processId);

/// The token this process drew at random, which its temporary and backup names carry.
const std::string& ProcessToken();

/// True when `name` (an entry's name alone) is a temporary name that the run with the process
/// id `processId` and the token `token` gave.
bool IsTemporaryNameOfRun(const std::string& name, std::uint32_t processId, const std::string& token);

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
