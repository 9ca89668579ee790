#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exec/object_action.h"
#include "report/object_tally.h"

namespace vormlift {

class FileSystem;
class ProgressSink;
class Reporter;

/// What a failed step means for the rest of the walk.
enum class AfterFailure {
    kGoOn,  ///< reported, and the walk goes on with the next step
    kStop,  ///< reported, and the walk ends there (a job that rolls back is certain to undo it)
};

/// One thing the walk of a copy or move does, in the walk's order.
struct TransferStep {
    enum class Kind {
        kMakeDirectories,       ///< make the missing directories along `to`
        kTransfer,              ///< copy or move the file `from` to `to` (`size` bytes as listed)
        kRemoveEmptyDirectory,  ///< after a move: remove `to` when it is empty
        kListingFailed,         ///< report that the directory `from` could not be listed (`error`)
    };
    Kind kind = Kind::kTransfer;
    std::string from;
    std::string to;
    std::uint64_t size = 0;
    std::uint32_t error = 0;
};

/// Carries out the steps of one object's walk, with the messages of the walk. Copies are
/// prepared side by side by up to `workers` threads (the caller's among them), yet directories
/// are made, files take their names and failures are reported in the walk's order, on the
/// caller's thread; when the run ends early (a Cancel), what later steps had begun is taken
/// back. Moves are done one by one.
class TreeTransfer {
public:
    /// Everything passed by reference must outlive the object; `progress` may be null; `action`
    /// is a copy or a move, reported in the name of the job `jobName`.
    TreeTransfer(FileSystem& files, Reporter& reporter, ProgressSink* progress, const std::string& jobName,
                 ObjectAction action);

    /// Runs `steps`, adding each file that took its name and its listed bytes to `tally`; false
    /// when any step failed. With AfterFailure::kStop the first failed step is the last one
    /// reported and run, and what later steps had begun is taken back. Throws RunCancelled
    /// when a message is cancelled or the progress window asks to stop, after taking back what
    /// was begun ahead.
    bool Run(const std::vector<TransferStep>& steps, unsigned workers, ObjectTally& tally,
             AfterFailure afterFailure = AfterFailure::kGoOn);

    /// Reports a failed transfer of `source` to `target` as the walk does.
    static void ReportFailure(Reporter& reporter, const std::string& jobName, ObjectAction action,
                              const std::string& source,
                              const std::string& target, std::uint32_t code);

private:
    FileSystem& m_files;
    Reporter& m_reporter;
    ProgressSink* m_progress;
    const std::string& m_jobName;
    const ObjectAction m_action;
};

}  // namespace vormlift
