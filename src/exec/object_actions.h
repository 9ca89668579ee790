#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exec/object_action.h"
#include "exec/tree_transfer.h"
#include "report/object_tally.h"

namespace vormlift {

class FileSystem;
class ProgressSink;
class Reporter;
struct SearchResult;

/// Copy, move and delete of files and directory trees.
class ObjectActions {
public:
    /// Everything passed must outlive the object. `progress`, when given, hears of each object
    /// and file; a copy uses up to `workers` threads (0: as many as the processor has cores, at
    /// most four).
    ObjectActions(FileSystem& files, Reporter& reporter, ProgressSink* progress = nullptr, unsigned workers = 0);

    /// Deletes, moves or copies `source` (`action`: kDelete, kMove, kCopy; not kUnzip).
    /// A directory's contents go into `target`, a file becomes `target`, and each match of a
    /// pattern goes into `target` under its own name. At `level` 0 (the object itself) a copy
    /// or move whose target equals or lies inside its source is refused. Reports each failure
    /// in the name of the job `jobName`; returns false when anything failed. A move of a directory to a
    /// target that does not exist yet is one rename where the volume allows it, with the result
    /// and the messages of the walk. With AfterFailure::kStop the first failure ends the object
    /// (a delete always ends at its first). Throws RunCancelled when a message is cancelled or
    /// the progress window asks to stop (at a file boundary).
    bool ProcessObject(const std::string& jobName, const std::string& source, const std::string& target,
                       ObjectAction action, int level, AfterFailure afterFailure = AfterFailure::kGoOn);

    /// The files and bytes carried out since the last call, then counting starts again.
    ObjectTally TakeTally() {
        const ObjectTally tally = m_tally;
        m_tally = ObjectTally{};
        return tally;
    }

private:
    /// Appends what the walk of `source` does to `steps`; false when something failed already
    /// (reported).
    bool PlanWalk(const std::string& jobName, const std::string& source, const std::string& target, ObjectAction action, int level,
                  std::vector<TransferStep>& steps);
    /// The walk of the moved directory `source` as one rename to the new `target`, with the
    /// walk's result; nothing when the walk must do it (nothing changed then but the target's
    /// parents).
    std::optional<bool> MoveAsOneRename(const std::string& jobName, const std::string& source, const std::string& target);
    bool DeleteObject(const std::string& jobName, const std::string& source);
    void DeleteOne(const std::string& path, bool asTree);
    /// False, after the report, when the target of a copy or move lies in what it transfers.
    bool IsOutsideEverySource(const std::string& jobName, const SearchResult& found, const std::string& source,
                              const std::string& target, ObjectAction action);
    void ReportTransferFailure(const std::string& jobName, ObjectAction action, const std::string& source, const std::string& target,
                               std::uint32_t code);

    FileSystem& m_files;
    Reporter& m_reporter;
    ObjectTally m_tally;
    ProgressSink* m_progress;
    unsigned m_workers;
};

}  // namespace vormlift
