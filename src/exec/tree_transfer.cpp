// Carrying out the walk of one copy or move object, copies side by side.
#include "exec/tree_transfer.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "exec/file_helpers.h"
#include "platform/file_system.h"
#include "platform/path_style.h"
#include "report/messages.h"
#include "report/progress.h"
#include "report/reporter.h"

namespace vormlift {

namespace {

// Steps begun ahead of the one being finished, at most: each copy may hold an open file.
constexpr std::size_t kMostAhead = 512;

// The copies of one walk: begun ahead on the caller's thread (directories made, copies
// started), prepared by helpers or the caller, finished by the caller in the walk's order.
// When it is destroyed before the end, what later steps had begun is taken back.
class CopyPipeline {
public:
    CopyPipeline(FileSystem& files, const std::vector<TransferStep>& steps, unsigned helpers)
        : m_files(files), m_steps(steps), m_slots(steps.size()) {
        for (unsigned i = 0; i < helpers; ++i) {
            try {
                m_helpers.emplace_back(&CopyPipeline::Help, this);
            } catch (const std::system_error&) {
                break;  // fewer helpers do the same work
            }
        }
    }

    ~CopyPipeline() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_work.notify_all();
        for (std::thread& helper : m_helpers) helper.join();
        // Only steps after the last final one are left: what they began goes, the latest first.
        for (std::size_t i = m_started; i-- > m_final;) {
            m_slots[i].copy.reset();
            const auto& made = m_slots[i].madeDirectories;
            for (auto directory = made.rbegin(); directory != made.rend(); ++directory)
                m_files.RemoveEmptyDirectory(*directory);
        }
    }

    CopyPipeline(const CopyPipeline&) = delete;
    CopyPipeline& operator=(const CopyPipeline&) = delete;

    /// Begins the steps up to the window ahead of `index`, once half of it is used up: the
    /// helpers are then woken once for many copies, not once for each.
    void FillFrom(std::size_t index) {
        if (m_started >= index + kMostAhead / 2) return;
        bool queued = false;
        while (m_started < m_steps.size() && m_started < index + kMostAhead) {
            const TransferStep& step = m_steps[m_started];
            Slot& slot = m_slots[m_started];
            if (step.kind == TransferStep::Kind::kMakeDirectories) {
                // The walk's directories share their parents: each is asked after once.
                slot.madeDirectories = MakeDirectoryChain(m_files, step.to, m_knownDirectories);
            } else if (step.kind == TransferStep::Kind::kTransfer) {
                slot.copy = m_files.StartCopy(step.from, step.to);
                std::lock_guard<std::mutex> lock(m_mutex);
                m_queue.push_back(m_started);
                queued = true;
            }
            ++m_started;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (queued && m_idleHelpers > 0) m_work.notify_all();
    }

    /// The copy of the transfer step `index`, prepared; the caller prepares copies itself
    /// while it waits, and every copy nobody has claimed before it returns: a copy's data are
    /// synced before it takes its name, and one sync then covers the copies ahead too (else
    /// each sync covers only what the helpers wrote while the last one ran).
    PendingCopy& Prepared(std::size_t index) {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_slots[index].prepared || !m_queue.empty()) {
            if (m_queue.empty()) {
                m_awaited = index;
                m_prepared.wait(lock);
                m_awaited = kNone;
                continue;
            }
            PrepareFront(lock);
        }
        return *m_slots[index].copy;
    }

    /// Step `index` is final: nothing of it is ever taken back.
    void Finished(std::size_t index) {
        m_slots[index].copy.reset();
        m_final = index + 1;
    }

private:
    struct Slot {
        std::unique_ptr<PendingCopy> copy;
        std::vector<std::string> madeDirectories;
        bool prepared = false;  // guarded by m_mutex
    };

    void Help() noexcept {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            ++m_idleHelpers;
            m_work.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            --m_idleHelpers;
            if (m_stopping) return;
            PrepareFront(lock);
        }
    }

    // Takes the first copy nobody has claimed and prepares it outside the lock.
    void PrepareFront(std::unique_lock<std::mutex>& lock) {
        const std::size_t index = m_queue.front();
        m_queue.pop_front();
        PendingCopy& copy = *m_slots[index].copy;
        lock.unlock();
        copy.Prepare();
        lock.lock();
        m_slots[index].prepared = true;
        // Waking a thread costs more than most copies of a small file: only the one waiting
        // for this very copy is woken.
        if (m_awaited == index) m_prepared.notify_one();
    }

    FileSystem& m_files;
    const std::vector<TransferStep>& m_steps;
    std::vector<Slot> m_slots;
    std::unordered_set<std::string> m_knownDirectories;  // found or made by this walk
    std::size_t m_started = 0;  // steps begun
    std::size_t m_final = 0;    // steps finished, from the first on
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::mutex m_mutex;
    std::condition_variable m_work;      // a copy to prepare, or the end: for the helpers
    std::condition_variable m_prepared;  // the copy the caller waits for is prepared
    std::deque<std::size_t> m_queue;  // begun copies nobody has claimed, in the walk's order
    std::size_t m_awaited = kNone;    // the copy the caller waits for
    unsigned m_idleHelpers = 0;       // helpers waiting for work
    bool m_stopping = false;
    std::vector<std::thread> m_helpers;
};

}  // namespace

std::vector<std::string> MakeDirectoryChain(FileSystem& files, const std::string& path,
                                            std::unordered_set<std::string>& known) {
    std::vector<std::string> made;
    std::string chain = path;
    if (chain.empty() || chain.back() != kPathSeparator) chain += kPathSeparator;
    for (std::size_t pos = chain.find(kPathSeparator); pos != std::string::npos;
         pos = chain.find(kPathSeparator, pos + 1)) {
        const std::string prefix = chain.substr(0, pos);
        if (prefix.size() <= 2 || known.count(prefix) != 0) continue;
        if (files.Exists(prefix)) {
            known.insert(prefix);
        } else if (files.MakeDirectory(prefix)) {
            made.push_back(prefix);
            known.insert(prefix);
        }
    }
    return made;
}

TreeTransfer::TreeTransfer(FileSystem& files, Reporter& reporter, ProgressSink* progress, const std::string& jobName,
                           ObjectAction action)
    : m_files(files),
      m_reporter(reporter),
      m_progress(progress),
      m_jobName(jobName),
      m_move(action == ObjectAction::kMove) {}

bool TreeTransfer::Run(const std::vector<TransferStep>& steps, unsigned workers, ObjectTally& tally,
                       AfterFailure afterFailure) {
    // A move renames: nothing to gain from helpers.
    std::unique_ptr<CopyPipeline> copies;
    if (!m_move) copies = std::make_unique<CopyPipeline>(m_files, steps, workers > 1 ? workers - 1 : 0);
    bool result = true;
    std::uint64_t done = 0;
    for (std::size_t i = 0; i < steps.size() && (result || afterFailure == AfterFailure::kGoOn); ++i) {
        const TransferStep& step = steps[i];
        if (copies) copies->FillFrom(i);
        switch (step.kind) {
            case TransferStep::Kind::kMakeDirectories:
                if (m_move) CreateDirectoryChain(m_files, step.to);  // a copy made them ahead
                break;
            case TransferStep::Kind::kTransfer: {
                if (m_progress != nullptr && !m_progress->AtFile(step.from, done)) throw RunCancelled{};
                bool transferred;
                std::uint32_t code;
                if (m_move) {
                    // A move replaces an existing target in one step, so the old file is never lost first.
                    transferred = m_files.MoveOver(step.from, step.to);
                    code = transferred ? 0 : m_files.LastError();
                } else {
                    PendingCopy& copy = copies->Prepared(i);
                    transferred = copy.Commit();
                    code = transferred ? 0 : copy.Error();
                }
                done += step.size;
                if (copies) copies->Finished(i);
                if (transferred) {
                    ++tally.files;
                    tally.bytes += step.size;
                } else {
                    result = false;
                    ReportFailure(m_reporter, m_jobName, m_move ? ObjectAction::kMove : ObjectAction::kCopy, step.from, step.to, code);
                }
                break;
            }
            case TransferStep::Kind::kRemoveEmptyDirectory:
                // A moved directory goes only when it is empty: a file whose move failed stays with it.
                m_files.RemoveEmptyDirectory(step.to);
                break;
            case TransferStep::Kind::kListingFailed:
                result = false;
                ReportFailure(m_reporter, m_jobName, m_move ? ObjectAction::kMove : ObjectAction::kCopy, step.from, step.to, step.error);
                break;
        }
        if (copies) copies->Finished(i);
    }
    return result;
}

void TreeTransfer::ReportFailure(Reporter& reporter, const std::string& jobName, ObjectAction action,
                                 const std::string& source,
                                 const std::string& target, std::uint32_t code) {
    reporter.ReportMessage(messages::TransferFailed(jobName, action == ObjectAction::kMove, source, target, code), kStyleWarning, true);
}

}  // namespace vormlift
