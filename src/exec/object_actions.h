#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exec/object_action.h"
#include "exec/source_digest.h"
#include "exec/tree_transfer.h"
#include "report/object_tally.h"

namespace vormlift {

class FileSystem;
class ProgressSink;
class Reporter;
struct SearchResult;

/// What an object's work needs of its job.
struct JobContext {
    std::string name;  ///< the job's name, for the messages
    AfterFailure afterFailure = AfterFailure::kGoOn;  ///< kStop: the first failure ends the object
};

/// Copy, move and delete of files and directory trees, and the unpacking of archives.
class ObjectActions {
public:
    /// Everything passed must outlive the object. `progress`, when given, hears of each object
    /// and file; a copy uses up to `workers` threads (0: as many as the processor has cores, at
    /// most four, as for every side-by-side work).
    ObjectActions(FileSystem& files, Reporter& reporter, ProgressSink* progress = nullptr, unsigned workers = 0);

    /// Carries out `action` on `source` and `target`, reporting each failure in the name of
    /// `job`; returns false when anything failed. Throws RunCancelled when a message is
    /// cancelled or the progress window asks to stop (at a file boundary).
    /// - Copy and move: a directory's contents go into `target`, a file becomes `target`, and
    ///   each match of a pattern goes into `target` under its own name; a target that equals or
    ///   lies inside its source is refused. A move of a directory to a target that does not
    ///   exist yet is one rename where the volume allows it, with the result and the messages
    ///   of the walk. With AfterFailure::kStop the first failure ends the object.
    /// - Delete: `source`, a file, a tree or each match of a pattern; ends at its first failure.
    /// - Unzip: the archive `source` into the directory `target`, made if missing; an empty
    ///   target (the root of the file system) is refused.
    /// With `digest`, the source must be one plain file with that SHA-256, else the object
    /// changes nothing and the mismatch (SourceDigestDiffers) or the reason no digest could be
    /// taken (SourceDigestUnchecked) is reported. A copy holds the digest against the bytes it
    /// installs, read back from its own file before it takes its name; an unzip against the
    /// archive it unpacks, read through the one handle every worker reads; a move or delete
    /// against one read of the source before it is touched.
    bool ProcessObject(const JobContext& job, const std::string& source, const std::string& target,
                       ObjectAction action, const ExpectedDigest* digest = nullptr);

    /// The files and bytes carried out since the last call, then counting starts again.
    ObjectTally TakeTally() {
        const ObjectTally tally = m_tally;
        m_tally = ObjectTally{};
        return tally;
    }

private:
    /// A copy or move; `level` 0 is the object itself, deeper levels its directories.
    bool Transfer(const JobContext& job, const std::string& source, const std::string& target, ObjectAction action,
                  int level);
    bool Unzip(const std::string& jobName, const std::string& source, const std::string& target,
               const ExpectedDigest* digest);
    /// The copy of the one plain file `source` to `target` that takes its name only when the
    /// bytes it holds have `digest`.
    bool CopyWithDigest(const JobContext& job, const std::string& source, const std::string& target,
                        const ExpectedDigest& digest);
    /// Reports what the check of `source` against `digest` found; true when it matched.
    bool ReportDigest(const std::string& jobName, const std::string& source, const ExpectedDigest& digest,
                      const SourceDigestCheck& check);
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
