// Carrying out the walk of one copy or move object, copies side by side.
#include "exec/tree_transfer.h"

#include <memory>
#include <unordered_set>
#include <utility>

#include "base/ordered_pipeline.h"
#include "platform/file_system.h"
#include "platform/file_tree.h"
#include "platform/path_style.h"
#include "report/messages.h"
#include "report/progress.h"
#include "report/reporter.h"

namespace vormlift {

namespace {

// Steps begun ahead of the one being finished, at most: each copy may hold an open file.
constexpr std::size_t kMostAhead = 512;

// A step begun ahead: the directories it made, or the copy it started.
class BegunStep : public OrderedPipeline::Item {
public:
    BegunStep(FileSystem& files, std::vector<std::string> madeDirectories)
        : m_files(files), m_madeDirectories(std::move(madeDirectories)) {}
    explicit BegunStep(FileSystem& files, std::unique_ptr<PendingCopy> copy) : m_files(files), m_copy(std::move(copy)) {}

    void Prepare(unsigned) noexcept override { m_copy->Prepare(); }
    void TakeBack() noexcept override {
        m_copy.reset();
        for (auto directory = m_madeDirectories.rbegin(); directory != m_madeDirectories.rend(); ++directory)
            m_files.RemoveEmptyDirectory(*directory);
    }
    PendingCopy& Copy() { return *m_copy; }

private:
    FileSystem& m_files;
    std::vector<std::string> m_madeDirectories;
    std::unique_ptr<PendingCopy> m_copy;
};

// The copies of one walk: begun ahead on the caller's thread (directories made, copies
// started), prepared side by side, finished by the caller in the walk's order.
class CopyAhead {
public:
    CopyAhead(FileSystem& files, const std::vector<TransferStep>& steps, unsigned helpers)
        : m_files(files), m_steps(steps), m_pipeline(helpers) {}

    /// Begins the steps up to the window ahead, once half of it is used up: the helpers are
    /// then woken once for many copies, not once for each.
    void Fill() {
        if (m_pipeline.Pending() >= kMostAhead / 2) return;
        for (; m_begun < m_steps.size() && m_pipeline.Pending() < kMostAhead; ++m_begun) {
            const TransferStep& step = m_steps[m_begun];
            if (step.kind == TransferStep::Kind::kMakeDirectories) {
                // The walk's directories share their parents: each is asked after once.
                m_pipeline.Add(std::make_unique<BegunStep>(m_files, CreateDirectoryChain(m_files, step.to, {&m_known}).made),
                               false);
            } else if (step.kind == TransferStep::Kind::kTransfer) {
                m_pipeline.Add(std::make_unique<BegunStep>(m_files, m_files.StartCopy(step.from, step.to, CopyDigest::kNone)));
            }
        }
        m_pipeline.Wake();
    }

    /// The copy of the next transfer step, prepared.
    PendingCopy& NextCopy() { return static_cast<BegunStep&>(m_pipeline.Next()).Copy(); }
    /// The next begun step is final.
    void Finished() { m_pipeline.FinishNext(); }

private:
    FileSystem& m_files;
    const std::vector<TransferStep>& m_steps;
    std::unordered_set<std::string> m_known;  // directories found or made by this walk
    std::size_t m_begun = 0;
    OrderedPipeline m_pipeline;  // last: it takes back what is begun before the rest goes
};

}  // namespace

TreeTransfer::TreeTransfer(FileSystem& files, Reporter& reporter, ProgressSink* progress, const std::string& jobName,
                           ObjectAction action)
    : m_files(files),
      m_reporter(reporter),
      m_progress(progress),
      m_jobName(jobName),
      m_action(action) {}

bool TreeTransfer::Run(const std::vector<TransferStep>& steps, unsigned workers, ObjectTally& tally,
                       AfterFailure afterFailure) {
    // A move renames: nothing to gain from helpers.
    const bool move = m_action == ObjectAction::kMove;
    std::unique_ptr<CopyAhead> copies;
    if (!move) copies = std::make_unique<CopyAhead>(m_files, steps, workers > 1 ? workers - 1 : 0);
    bool result = true;
    std::uint64_t done = 0;
    for (std::size_t i = 0; i < steps.size() && (result || afterFailure == AfterFailure::kGoOn); ++i) {
        const TransferStep& step = steps[i];
        if (copies) copies->Fill();
        switch (step.kind) {
            case TransferStep::Kind::kMakeDirectories:
                if (copies) {
                    copies->Finished();  // made ahead
                } else {
                    CreateDirectoryChain(m_files, step.to);
                }
                break;
            case TransferStep::Kind::kTransfer: {
                if (m_progress != nullptr && !m_progress->AtFile(step.from, done)) throw RunCancelled{};
                bool transferred;
                std::uint32_t code;
                if (move) {
                    // A move replaces an existing target in one step, so the old file is never lost first.
                    transferred = m_files.MoveOver(step.from, step.to);
                    code = transferred ? 0 : m_files.LastError();
                } else {
                    PendingCopy& copy = copies->NextCopy();
                    transferred = copy.Commit();
                    code = transferred ? 0 : copy.Error();
                    copies->Finished();
                }
                done += step.size;
                if (transferred) {
                    ++tally.files;
                    tally.bytes += step.size;
                } else {
                    result = false;
                    ReportFailure(m_reporter, m_jobName, m_action, step.from, step.to, code);
                }
                break;
            }
            case TransferStep::Kind::kRemoveEmptyDirectory:
                // A moved directory goes only when it is empty: a file whose move failed stays with it.
                m_files.RemoveEmptyDirectory(step.to);
                break;
            case TransferStep::Kind::kListingFailed:
                result = false;
                ReportFailure(m_reporter, m_jobName, m_action, step.from, step.to, step.error);
                break;
        }
    }
    return result;
}

void TreeTransfer::ReportFailure(Reporter& reporter, const std::string& jobName, ObjectAction action,
                                 const std::string& source,
                                 const std::string& target, std::uint32_t code) {
    reporter.ReportMessage(messages::TransferFailed(jobName, action == ObjectAction::kMove, source, target, code), kStyleWarning, true);
}

}  // namespace vormlift
