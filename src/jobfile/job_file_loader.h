#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jobfile/job_records.h"

namespace vormlift {

class FileSystem;
class Reporter;
struct SigningKey;

/// What became of a job file.
enum class JobFileState { kLoaded, kMissing, kNotLoadable };

/// The records of one job file, in document order; none unless the state is kLoaded.
struct JobFileRecords {
    JobFileState state = JobFileState::kNotLoadable;
    std::vector<std::unique_ptr<CCondition>> conditions;
    std::vector<std::unique_ptr<CVormlift>> jobs;
    /// The text of the top-level `sequence` and `expires`, when the file has them.
    std::optional<std::string> sequence;
    std::optional<std::string> expires;
};

/// Turns a job file into condition and job records.
class JobFileLoader {
public:
    /// Both must outlive the loader.
    JobFileLoader(FileSystem& files, Reporter& reporter);

    /// Reads the job file at `path`. A path that matches nothing gives kMissing, unreported:
    /// what follows from it is the caller's. A file that is not well-formed, or that fails in
    /// any way while it is read (running out of memory included), is reported with the XML
    /// message once the document is released, and gives kNotLoadable with no records.
    /// With `key`, the bytes read are parsed only once their signature beside the file
    /// (SignaturePathOf) holds under it; else the reason is reported and the state is kNotLoadable.
    JobFileRecords Load(const std::string& path, const SigningKey* key = nullptr);

private:
    FileSystem& m_files;
    Reporter& m_reporter;
};

}  // namespace vormlift
