#pragma once

#include <cstdint>
#include <string>

#include "jobfile/job_records.h"
#include "report/object_tally.h"

namespace vormlift {

class FileSystem;
class Reporter;
struct SearchResult;

/// Copy, move and delete of files and directory trees.
class ObjectActions {
public:
    /// Both must outlive the object.
    ObjectActions(FileSystem& files, Reporter& reporter);

    /// Deletes, moves or copies `source` (`action` "delete", "move", anything else copies).
    /// A directory's contents go into `target`, a file becomes `target`, and each match of a
    /// pattern goes into `target` under its own name. At `level` 0 (the object itself) a copy
    /// or move whose target equals or lies inside its source is refused. Reports each failure
    /// in the name of `job`; returns false when anything failed.
    bool ProcessObject(const CVormlift& job, const std::string& source, const std::string& target,
                       const std::string& action, int level);

    /// The files and bytes carried out since the last call, then counting starts again.
    ObjectTally TakeTally() {
        const ObjectTally tally = m_tally;
        m_tally = ObjectTally{};
        return tally;
    }

private:
    bool DeleteObject(const CVormlift& job, const std::string& source);
    void DeleteOne(const std::string& path, bool asTree);
    /// False, after the report, when the target of a copy or move lies in what it transfers.
    bool IsOutsideEverySource(const CVormlift& job, const SearchResult& found, const std::string& source,
                              const std::string& target, bool move);
    bool TransferFile(const CVormlift& job, const std::string& source, const std::string& target, bool move);
    void ReportTransferFailure(const CVormlift& job, bool move, const std::string& source, const std::string& target,
                               std::uint32_t code);

    FileSystem& m_files;
    Reporter& m_reporter;
    ObjectTally m_tally;
};

}  // namespace vormlift
