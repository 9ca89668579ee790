// Carrying out one job, step by step.
#include "exec/job_runner.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "base/path.h"
#include "exec/object_action.h"
#include "exec/object_actions.h"
#include "exec/source_digest.h"
#include "exec/retrying_file_system.h"
#include "jobfile/resolve_path.h"
#include "journal/job_transaction.h"
#include "journal/journal.h"
#include "journal/journaling_file_system.h"
#include "journal/rollback.h"
#include "platform/desktop.h"
#include "platform/file_system.h"
#include "platform/file_tree.h"
#include "platform/journal_store.h"
#include "platform/path_style.h"
#include "platform/stop_request.h"
#include "platform/wildcard.h"
#include "report/messages.h"
#include "report/progress.h"
#include "report/reporter.h"
#include "report/stoppable_progress.h"
#include "tray/notification_wnd.h"

namespace vormlift {

namespace {

// How long a wait for a closed application goes before it looks for a stop request again.
constexpr unsigned kCloseWaitSlice = 200;
// ... and how often the progress window hears of the wait.
constexpr unsigned kCloseWaitProgressSlice = 100;

// The places an object changes: a copy or unzip its target; a move its target and its
// source; a delete its source. For a pattern, its directory.
std::vector<std::string> ChangedPlaces(ObjectAction action, const std::string& source, const std::string& target) {
    std::vector<std::string> places;
    if (InfoOf(action).changesTarget && !target.empty()) places.push_back(target);
    if (InfoOf(action).changesSource && !source.empty()) {
        places.push_back(IsPatternPath(source, kPathSeparator) ? ParentPath(source, kPathSeparator) : source);
    }
    return places;
}

// "Klasse: X; Fenster: Y", naming only the criteria given.
std::string WindowCriteria(const std::string& windowClass, const std::string& title) {
    std::string criteria = windowClass.empty() ? std::string() : "Klasse: " + windowClass;
    if (!title.empty()) criteria += (criteria.empty() ? "" : "; ") + std::string("Fenster: ") + title;
    return criteria;
}

// The bytes each object writes, for the job's share: a copy or move of one file its size, a
// delete none; a tree, a pattern or an archive is not measured ahead (nullopt).
ObjectSizes SizesForProgress(FileSystem& files, const CVormlift& job,
                             const std::function<std::string(const std::string&)>& resolve) {
    ObjectSizes sizes;
    for (std::size_t k = 0; k < job.m_arrSources.size(); ++k) {
        const ObjectAction action = ObjectActionOf(job.m_arrActions[k]);
        std::optional<std::uint64_t> size;
        if (action == ObjectAction::kDelete) {
            size = 0;
        } else if (action == ObjectAction::kCopy || action == ObjectAction::kMove) {
            const std::string source = resolve(job.m_arrSources[k]);
            if (!IsPatternPath(source, kPathSeparator)) {
                const SearchResult found = files.Find(source);
                if (found.error == 0 && found.entries.size() == 1 && !found.entries.front().isDirectory)
                    size = found.entries.front().size;
            }
        }
        sizes.push_back(size);
    }
    return sizes;
}

}  // namespace

JobRunner::JobRunner(FileSystem& files, Desktop& desktop, Reporter& reporter, CNotificationWnd& notification,
                     const ConditionList& conditions, std::string programDir, JournalStore* journals,
                     ProgressSink* progress, StopRequest* stop)
    : m_files(files),
      m_desktop(desktop),
      m_reporter(reporter),
      m_notification(notification),
      m_conditions(conditions),
      m_programDir(std::move(programDir)),
      m_journals(journals),
      m_stop(stop),
      m_stoppable(stop != nullptr ? std::make_unique<StoppableProgress>(*stop, progress) : nullptr),
      m_progress(m_stoppable ? m_stoppable.get() : progress),
      m_shown(progress != nullptr) {}

JobRunner::~JobRunner() = default;

void JobRunner::RunJob(const CVormlift& job) {
    const std::string skipped = WhySkipped(job);
    if (!skipped.empty()) {
        m_reporter.Note("Job '" + job.m_strName + "' übersprungen: " + skipped);
        return;
    }
    m_reporter.Note("Job '" + job.m_strName + "' beginnt");
    bool complete = false;
    try {
        complete = RunSteps(job);
    } catch (const RunCancelled&) {
        m_reporter.Warn("Job '" + job.m_strName + "' abgebrochen");
        throw;
    }
    if (complete) {
        m_reporter.Note("Job '" + job.m_strName + "' beendet");
    } else {
        m_reporter.Warn("Job '" + job.m_strName + "' vorzeitig beendet: eine Anwendung wurde nicht geschlossen");
    }
}

std::string JobRunner::WhySkipped(const CVormlift& job) {
    if (job.m_strConditioned.empty()) return std::string();
    std::vector<const CCondition*> conditions;
    if (FindConditions(job.m_strConditioned, &conditions) == 0) {
        m_reporter.ReportMessage(messages::UnknownCondition(job.m_strName), kStyleError, true);
        return "keine Bedingung heißt '" + job.m_strConditioned + "'";
    }
    // Every condition of the name must hold.
    for (const CCondition* condition : conditions) {
        if (condition->m_nResult == 0) return "Bedingung '" + job.m_strConditioned + "' nicht erfüllt";
        if (condition->m_nResult != 1) return "Bedingung '" + job.m_strConditioned + "' nicht entschieden";
    }
    return std::string();
}

bool JobRunner::RunSteps(const CVormlift& job) {
    if (job.m_nBalloonTimeout >= 0 && m_notification.EnsureIcon(&job.m_strBalloonTitle)) {
        m_notification.ShowBalloon(static_cast<unsigned>(job.m_nBalloonTimeout), job.m_strBalloonTitle,
                                   job.m_strBalloonDescription, CNotificationWnd::kInfoIcon, CNotificationWnd::kIconId);
    }

    Pause(job.m_nPreDelay);

    {
        // The window comes also while applications close; it goes with the last object.
        const ProgressJobScope progress(
            m_progress, job.m_strName,
            m_shown ? SizesForProgress(m_files, job, [&](const std::string& p) { return ResolvePath(p); })
                    : ObjectSizes{});
        if (!CloseApplications(job)) return false;
        ProcessObjects(job);
    }

    Pause(job.m_nPostDelay);

    if (!job.m_strExecute.empty()) Execute(job);
    return true;
}

void JobRunner::Execute(const CVormlift& job) {
    const std::string path = ResolvePath(job.m_strExecute);
    const std::string what = "Ausführen: Job '" + job.m_strName + "'; Datei: " + path +
                             (job.m_strArguments.empty() ? std::string() : "; Argumente: " + job.m_strArguments);
    if (!m_files.Exists(path)) {
        m_reporter.ReportMessage(messages::ExecuteNotFound(job.m_strName, path), kStyleWarning, true);
        return;
    }
    std::uint32_t error = 0;
    if (m_desktop.OpenFile(path, job.m_strArguments, error)) {
        m_reporter.Note(what + "; gestartet");
    } else {
        m_reporter.Log(LogLevel::kError, what + "; nicht gestartet, Fehler " + std::to_string(error));
        m_reporter.ReportMessage(messages::ExecuteFailed(job.m_strName, path, error), kStyleWarning, true);
    }
}

bool JobRunner::CloseApplications(const CVormlift& job) {
    // Every window is asked first and waited for afterwards: the applications go down side by
    // side, and a second window of one application is still found while the first closes.
    std::vector<std::pair<std::size_t, std::unique_ptr<ClosingWindow>>> closing;
    for (std::size_t i = 0; i < job.m_arrCloseClasses.size(); ++i) {
        const std::string& windowClass = job.m_arrCloseClasses[i];
        const std::string& title = job.m_arrCloseWindows[i];
        // An entry with no criterion at all never matches: it must not close an arbitrary window.
        std::unique_ptr<ClosingWindow> window;
        if (!windowClass.empty() || !title.empty()) window = m_desktop.CloseApplicationWindow(windowClass, title);
        if (window) {
            closing.emplace_back(i, std::move(window));
            continue;
        }
        if (job.m_strFailJob == "no") {
            m_reporter.Warn("Fenster nicht gefunden: Job '" + job.m_strName + "'; Klasse: " + windowClass +
                            "; Fenster: " + title + "; failjob no: der Job geht weiter");
            continue;
        }
        if (job.m_strFailJob == "yes" || job.m_strFailJob.empty()) {
            m_reporter.ReportMessage(messages::WindowNotFound(job.m_strName, windowClass, title), kStyleError, true);
        } else {
            m_reporter.ReportMessage(messages::UnknownFailJobValue(job.m_strName), kStyleError, true);
        }
        return false;
    }
    for (auto& [i, window] : closing) {
        const int wait = i < job.m_arrCloseWaits.size() ? job.m_arrCloseWaits[i] : kDefaultCloseWait;
        const std::string what = "Fenster geschlossen: Job '" + job.m_strName + "'; Klasse: " +
                                 job.m_arrCloseClasses[i] + "; Fenster: " + job.m_arrCloseWindows[i];
        if (wait <= 0) {
            m_reporter.Note(what + "; ohne zu warten");
        } else if (WaitUntilGone(*window, static_cast<unsigned>(wait),
                                 "Warte, bis die Anwendung beendet ist: " +
                                     WindowCriteria(job.m_arrCloseClasses[i], job.m_arrCloseWindows[i]))) {
            m_reporter.Note(what + "; Anwendung beendet");
        } else {
            // As before closing could wait: the job goes on, and a file still in use is retried.
            m_reporter.Warn(what + "; nach " + std::to_string(wait) + " ms nicht beendet, der Job geht weiter");
        }
    }
    ThrowIfStopped();
    return true;
}

void JobRunner::Pause(int milliseconds) {
    // A negative wait would be weeks or forever as an unsigned count: it does not wait.
    if (milliseconds > 0) {
        if (m_stop != nullptr) {
            m_stop->Wait(static_cast<unsigned>(milliseconds));
        } else {
            m_desktop.Sleep(static_cast<unsigned>(milliseconds));
        }
    }
    ThrowIfStopped();
}

bool JobRunner::WaitUntilGone(ClosingWindow& window, unsigned milliseconds, const std::string& what) {
    if (m_stop == nullptr && m_progress == nullptr) return window.WaitUntilGone(milliseconds);
    // In slices, so that a stop request and "Abbrechen" in the window are seen while the
    // application takes its time.
    const unsigned longest = m_progress != nullptr ? kCloseWaitProgressSlice : kCloseWaitSlice;
    for (unsigned waited = 0; waited < milliseconds && (m_stop == nullptr || !m_stop->Requested());) {
        if (m_progress != nullptr && !m_progress->Waiting(what)) throw RunCancelled{};
        const unsigned slice = std::min(longest, milliseconds - waited);
        if (window.WaitUntilGone(slice)) return true;
        waited += slice;
    }
    return false;
}

void JobRunner::ThrowIfStopped() const {
    if (m_stop != nullptr && m_stop->Requested()) throw RunCancelled{};
}

void JobRunner::ProcessObjects(const CVormlift& job) {
    // A file that another program still holds is tried again, for at most the job's bound.
    RetryingFileSystem files(m_files, m_desktop, m_reporter, job.m_nRetry, m_stop, m_progress);
    if (job.m_bRollback) {
        // A further request must not end the process before the rollback is done.
        const StopHold hold(m_stop);
        ProcessObjectsAsOne(job, files);
        // A stop that came during a failure's rollback still ends the run.
        ThrowIfStopped();
        return;
    }
    ObjectActions actions(files, m_reporter, m_progress);
    for (std::size_t k = 0; k < job.m_arrSources.size(); ++k) {
        const std::string source = ResolvePath(job.m_arrSources[k]);
        const std::string target = ResolvePath(job.m_arrTargets[k]);
        ProcessObject(job, k, source, target, actions);
        // The names the object gave and took are on the disk before the next object, and
        // before the job ends: a power cut afterwards keeps them.
        for (const std::string& path : ChangedPlaces(ObjectActionOf(job.m_arrActions[k]), source, target)) {
            if (!m_files.SyncVolume(path))
                m_reporter.ReportMessage(messages::SyncFailed(job.m_strName, path, m_files.LastError()),
                                         kStyleWarning, true);
        }
        ThrowIfStopped();  // a delete or a single rename has no file boundary of its own
    }
}


void JobRunner::ProcessObjectsAsOne(const CVormlift& job, FileSystem& files) {
    // Absolute before the first record: a later start from another working directory must
    // find the very same places.
    // The places the objects change are the journal's roots: recovery touches nothing else.
    std::vector<std::pair<std::string, std::string>> objects;
    std::vector<std::string> roots;
    for (std::size_t k = 0; k < job.m_arrSources.size(); ++k) {
        objects.emplace_back(AbsolutePath(m_files, ResolvePath(job.m_arrSources[k])),
                             AbsolutePath(m_files, ResolvePath(job.m_arrTargets[k])));
        for (std::string& place : ChangedPlaces(ObjectActionOf(job.m_arrActions[k]), objects.back().first,
                                                objects.back().second)) {
            if (std::find(roots.begin(), roots.end(), place) == roots.end()) roots.push_back(std::move(place));
        }
    }
    std::uint32_t error = 0;
    std::string where;
    std::unique_ptr<Journal> journal;
    if (m_journals != nullptr) journal = Journal::Begin(*m_journals, job.m_strName, roots, error, where);
    if (!journal) {
        m_reporter.ReportMessage(messages::JournalUnavailable(job.m_strName, where, error), kStyleError, true);
        return;
    }
    JobTransaction transaction(m_files, m_reporter, std::move(journal), roots);
    // Over the retrying file system: moving a file aside rides out its use too.
    JournalingFileSystem journaled(files, transaction.Records(), m_journals->ProcessId());
    ObjectActions actions(journaled, m_reporter, m_progress);
    bool complete = true;
    try {
        for (std::size_t k = 0; k < objects.size() && complete; ++k) {
            complete = ProcessObject(job, k, objects[k].first, objects[k].second, actions);
            // A delete or a single rename has no file boundary of its own; and a stop after the
            // last object still comes before the commit.
            ThrowIfStopped();
        }
    } catch (const RunCancelled&) {
        ReportRollBack(job, transaction.RollBack());  // then the run ends
        throw;
    }
    if (complete && transaction.Commit()) return;
    ReportRollBack(job, transaction.RollBack());
}

void JobRunner::ReportRollBack(const CVormlift& job, const Settlement& settlement) {
    if (settlement.unrestored.empty()) {
        m_reporter.ReportMessage(RolledBackMessage(job.m_strName, settlement), kStyleWarning, true);
    } else {
        m_reporter.ReportMessage(messages::RollbackIncomplete(job.m_strName, settlement.unrestored.front()),
                                 kStyleWarning, true);
    }
}

bool JobRunner::ProcessObject(const CVormlift& job, std::size_t k, const std::string& source,
                              const std::string& target, ObjectActions& actions) {
    if (m_progress != nullptr) m_progress->AtObject(k, source);
    std::optional<ExpectedDigest> digest;
    if (k < job.m_arrSha256.size() && job.m_arrSha256[k]) {
        // A value that is no digest, a blank one too, fails the object before anything is written.
        const std::string expected = TrimmedSha256Value(*job.m_arrSha256[k]);
        const std::optional<Sha256::Digest> value = ParseSha256Value(expected);
        if (!value) {
            m_reporter.ReportMessage(
                messages::SourceDigestUnchecked(job.m_strName, source, expected, kInvalidArgumentError), kStyleWarning,
                true);
            return false;
        }
        digest = ExpectedDigest{expected, *value};
    }
    const auto started = std::chrono::steady_clock::now();
    const JobContext context{job.m_strName, job.m_bRollback ? AfterFailure::kStop : AfterFailure::kGoOn};
    // An empty target stays empty: resolved, it would name the program's folder.
    bool done = false;
    try {
        done = actions.ProcessObject(context, source, job.m_arrTargets[k].empty() ? std::string() : target,
                                     ObjectActionOf(job.m_arrActions[k]), digest ? &*digest : nullptr);
    } catch (const RunCancelled&) {
        m_reporter.Warn("Abgebrochen während Objekt " + std::to_string(k + 1) + ": Job '" + job.m_strName + "'; " +
                        NameOf(ObjectActionOf(job.m_arrActions[k])) + "; Quelle: " + source + "; Ziel: " + target);
        throw;
    }
    const ObjectTally tally = actions.TakeTally();
    NoteObject(job, k, source, target, tally, std::chrono::steady_clock::now() - started);
    return done;
}

void JobRunner::NoteObject(const CVormlift& job, std::size_t index, const std::string& source,
                           const std::string& target, const ObjectTally& tally,
                           std::chrono::steady_clock::duration took) {
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    m_reporter.Note("Objekt: Job '" + job.m_strName + "'; " + NameOf(ObjectActionOf(job.m_arrActions[index])) +
                    "; Quelle: " + source + "; Ziel: " + target + "; Dateien: " + std::to_string(tally.files) +
                    "; Bytes: " + std::to_string(tally.bytes) + "; Dauer: " + std::to_string(milliseconds) + " ms");
}

int JobRunner::FindConditions(const std::string& name, std::vector<const CCondition*>* found) const {
    int count = 0;
    for (const auto& condition : m_conditions) {
        if (condition->m_strName != name) continue;
        if (found != nullptr) found->push_back(condition.get());
        ++count;
    }
    return count;
}

std::string JobRunner::ResolvePath(const std::string& path) const { return ResolveRelativePath(path, m_programDir); }

}  // namespace vormlift
