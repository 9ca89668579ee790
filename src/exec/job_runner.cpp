// Carrying out one job, step by step.
#include "exec/job_runner.h"

#include <chrono>

#include "exec/file_helpers.h"
#include "jobfile/resolve_path.h"
#include "journal/journal.h"
#include "journal/journaling_file_system.h"
#include "journal/rollback.h"
#include "platform/desktop.h"
#include "platform/file_system.h"
#include "platform/journal_store.h"
#include "report/messages.h"
#include "report/reporter.h"
#include "tray/notification_wnd.h"
#include "unzip/unzip_action.h"

namespace vormlift {

JobRunner::JobRunner(FileSystem& files, Desktop& desktop, Reporter& reporter, CNotificationWnd& notification,
                     const ConditionList& conditions, std::string programDir, JournalStore* journals)
    : m_files(files),
      m_desktop(desktop),
      m_reporter(reporter),
      m_notification(notification),
      m_conditions(conditions),
      m_programDir(std::move(programDir)),
      m_actions(files, reporter),
      m_journals(journals) {}

void JobRunner::RunJob(const CVormlift& job) {
    if (!job.m_strConditioned.empty()) {
        std::vector<const CCondition*> conditions;
        if (FindConditions(job.m_strConditioned, &conditions) == 0) {
            m_reporter.ReportMessage(messages::UnknownCondition(job.m_strName), kStyleError, true);
            return;
        }
        for (const CCondition* condition : conditions) {
            if (condition->m_nResult != 1) return;  // every condition of the name must hold
        }
    }

    if (job.m_nBalloonTimeout >= 0 && m_notification.EnsureIcon(&job.m_strBalloonTitle)) {
        m_notification.ShowBalloon(static_cast<unsigned>(job.m_nBalloonTimeout), job.m_strBalloonTitle,
                                   job.m_strBalloonDescription, CNotificationWnd::kInfoIcon, CNotificationWnd::kIconId);
    }

    // A negative wait would be weeks or forever as an unsigned count: it does not wait.
    if (job.m_nPreDelay > 0) m_desktop.Sleep(static_cast<unsigned>(job.m_nPreDelay));

    if (!CloseApplications(job)) return;

    ProcessObjects(job);

    if (job.m_nPostDelay > 0) m_desktop.Sleep(static_cast<unsigned>(job.m_nPostDelay));

    if (!job.m_strExecute.empty()) {
        const std::string path = ResolvePath(job.m_strExecute);
        if (m_files.Exists(path)) {
            m_desktop.OpenFile(path);
        } else {
            m_reporter.ReportMessage(messages::ExecuteNotFound(job.m_strName, path), kStyleWarning, true);
        }
    }
}

bool JobRunner::CloseApplications(const CVormlift& job) {
    for (std::size_t i = 0; i < job.m_arrCloseClasses.size(); ++i) {
        const std::string& windowClass = job.m_arrCloseClasses[i];
        const std::string& title = job.m_arrCloseWindows[i];
        // An entry with no criterion at all never matches: it must not close an arbitrary window.
        const bool found =
            (!windowClass.empty() || !title.empty()) && m_desktop.CloseApplicationWindow(windowClass, title);
        if (found) m_reporter.Note("Fenster geschlossen: Job '" + job.m_strName + "'; Klasse: " + windowClass +
                                   "; Fenster: " + title);
        if (found || job.m_strFailJob == "no") continue;
        if (job.m_strFailJob == "yes" || job.m_strFailJob.empty()) {
            m_reporter.ReportMessage(messages::WindowNotFound(job.m_strName, windowClass, title), kStyleError, true);
        } else {
            m_reporter.ReportMessage(messages::UnknownFailJobValue(job.m_strName), kStyleError, true);
        }
        return false;
    }
    return true;
}

void JobRunner::ProcessObjects(const CVormlift& job) {
    if (job.m_bRollback) {
        ProcessObjectsAsOne(job);
        return;
    }
    for (std::size_t k = 0; k < job.m_arrSources.size(); ++k) ProcessObject(job, k, m_files, m_actions);
}

void JobRunner::ProcessObjectsAsOne(const CVormlift& job) {
    std::uint32_t error = 0;
    std::string where;
    std::unique_ptr<Journal> journal;
    if (m_journals != nullptr) journal = Journal::Begin(*m_journals, job.m_strName, error, where);
    if (!journal) {
        m_reporter.ReportMessage(messages::JournalUnavailable(job.m_strName, where, error), kStyleError, true);
        return;
    }
    JournalingFileSystem journaled(m_files, *journal, m_journals->ProcessId());
    ObjectActions actions(journaled, m_reporter);
    bool complete = true;
    try {
        for (std::size_t k = 0; k < job.m_arrSources.size() && complete; ++k) {
            complete = ProcessObject(job, k, journaled, actions);
        }
    } catch (const RunCancelled&) {
        RollBack(job, *journal);  // then the run ends
        throw;
    } catch (...) {
        SettleJournal(m_files, *journal, m_reporter, false);  // the run ends with its own record
        throw;
    }
    // Once the commit is recorded the job stands, also should the run die now: the next
    // start only removes the backups.
    if (complete && journal->Write({JournalEntry::kCommitted, "", ""})) {
        journal->Flush();
        SettleJournal(m_files, *journal, m_reporter, false);
        return;
    }
    RollBack(job, *journal);
}

void JobRunner::RollBack(const CVormlift& job, Journal& journal) {
    const Settlement settlement = SettleJournal(m_files, journal, m_reporter, false);
    if (settlement.unrestored.empty()) {
        m_reporter.ReportMessage(messages::JobRolledBack(job.m_strName), kStyleWarning, true);
    } else {
        m_reporter.ReportMessage(messages::RollbackIncomplete(job.m_strName, settlement.unrestored.front()),
                                 kStyleWarning, true);
    }
}

bool JobRunner::ProcessObject(const CVormlift& job, std::size_t k, FileSystem& files, ObjectActions& actions) {
    const std::string source = ResolvePath(job.m_arrSources[k]);
    const std::string target = ResolvePath(job.m_arrTargets[k]);
    const auto started = std::chrono::steady_clock::now();
    ObjectTally tally;
    bool done = false;
    if (job.m_arrActions[k] != "unzip") {
        done = actions.ProcessObject(job, source, target, job.m_arrActions[k], 0);
        tally = actions.TakeTally();
    } else {
        if (!job.m_arrTargets[k].empty()) {  // an empty one would be the root of the file system
            CreateDirectoryChain(files, target);
            done = UnzipArchive(files, source, target, &tally);
        }
        if (!done) {
            m_reporter.ReportMessage(messages::UnzipFailed(job.m_strName, source, target), kStyleWarning, true);
        }
    }
    NoteObject(job, k, source, target, tally, std::chrono::steady_clock::now() - started);
    return done;
}

void JobRunner::NoteObject(const CVormlift& job, std::size_t index, const std::string& source,
                           const std::string& target, const ObjectTally& tally,
                           std::chrono::steady_clock::duration took) {
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    const std::string& action = job.m_arrActions[index];
    m_reporter.Note("Objekt: Job '" + job.m_strName + "'; " + (action.empty() ? std::string("copy") : action) +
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
