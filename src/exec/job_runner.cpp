// Carrying out one job, step by step.
#include "exec/job_runner.h"

#include "exec/file_helpers.h"
#include "exec/source_digest.h"
#include "jobfile/resolve_path.h"
#include "platform/desktop.h"
#include "platform/file_system.h"
#include "report/messages.h"
#include "report/reporter.h"
#include "tray/notification_wnd.h"
#include "unzip/unzip_action.h"

namespace vormlift {

JobRunner::JobRunner(FileSystem& files, Desktop& desktop, Reporter& reporter, CNotificationWnd& notification,
                     const ConditionList& conditions, std::string programDir)
    : m_files(files),
      m_desktop(desktop),
      m_reporter(reporter),
      m_notification(notification),
      m_conditions(conditions),
      m_programDir(std::move(programDir)),
      m_actions(files, reporter) {}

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
    for (std::size_t k = 0; k < job.m_arrSources.size(); ++k) {
        const std::string source = ResolvePath(job.m_arrSources[k]);
        const std::string target = ResolvePath(job.m_arrTargets[k]);
        // Checked before anything is written for the object.
        if (k < job.m_arrSha256.size() && !job.m_arrSha256[k].empty() &&
            !SourceDigestHolds(job, source, job.m_arrSha256[k]))
            continue;
        if (job.m_arrActions[k] != "unzip") {
            m_actions.ProcessObject(job, source, target, job.m_arrActions[k], 0);
            continue;
        }
        bool unpacked = false;
        if (!job.m_arrTargets[k].empty()) {  // an empty one would be the root of the file system
            CreateDirectoryChain(m_files, target);
            unpacked = UnzipArchive(m_files, source, target);
        }
        if (!unpacked) {
            m_reporter.ReportMessage(messages::UnzipFailed(job.m_strName, source, target), kStyleWarning, true);
        }
    }
}

bool JobRunner::SourceDigestHolds(const CVormlift& job, const std::string& source, const std::string& value) {
    const std::string expected = TrimmedSha256Value(value);
    const SourceDigestCheck check = CheckSourceDigest(m_files, source, expected);
    switch (check.outcome) {
        case SourceDigestCheck::Outcome::kMatches:
            m_reporter.Note("SHA-256 " + check.found + " ok: " + source);
            return true;
        case SourceDigestCheck::Outcome::kDiffers:
            m_reporter.Note("SHA-256 " + check.found + " instead of " + expected + ": " + source);
            m_reporter.ReportMessage(messages::SourceDigestDiffers(job.m_strName, source, expected, check.found),
                                     kStyleWarning, true);
            return false;
        case SourceDigestCheck::Outcome::kUnchecked:
            break;
    }
    m_reporter.ReportMessage(messages::SourceDigestUnchecked(job.m_strName, source, expected, check.code),
                             kStyleWarning, true);
    return false;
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
