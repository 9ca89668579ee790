// Carrying out one job, step by step.
#include "app/messages.h"
#include "app/vormlift_app.h"
#include "exec/file_helpers.h"
#include "platform/desktop.h"
#include "platform/file_system.h"
#include "unzip/unzip_action.h"

namespace vormlift {

void CVormliftApp::RunJob(CVormlift* job) {
    if (!job->m_strConditioned.empty()) {
        std::vector<CCondition*> conditions;
        if (FindConditions(job->m_strConditioned, &conditions) == 0) {
            ReportMessage(messages::UnknownCondition(job->m_strName), kStyleError, true);
            return;
        }
        for (const CCondition* condition : conditions) {
            if (condition->m_nResult != 1) return;  // every condition of the name must hold
        }
    }

    if (job->m_nBalloonTimeout >= 0 && m_wndNotification.EnsureIcon(job)) {
        m_wndNotification.ShowBalloon(static_cast<unsigned>(job->m_nBalloonTimeout), job->m_strBalloonTitle,
                                      job->m_strBalloonDescription, CNotificationWnd::kInfoIcon,
                                      CNotificationWnd::kIconId);
    }

    // A negative wait would be weeks or forever as an unsigned count: it does not wait.
    if (job->m_nPreDelay > 0) m_platform.desktop.Sleep(static_cast<unsigned>(job->m_nPreDelay));

    if (!CloseApplications(job)) return;

    ProcessObjects(job);

    if (job->m_nPostDelay > 0) m_platform.desktop.Sleep(static_cast<unsigned>(job->m_nPostDelay));

    if (!job->m_strExecute.empty()) {
        const std::string path = ResolvePath(job->m_strExecute);
        if (m_platform.files.Exists(path)) {
            m_platform.desktop.OpenFile(path);
        } else {
            ReportMessage(messages::ExecuteNotFound(job->m_strName, path), kStyleWarning, true);
        }
    }
}

bool CVormliftApp::CloseApplications(CVormlift* job) {
    for (std::size_t i = 0; i < job->m_arrCloseClasses.size(); ++i) {
        const std::string& windowClass = job->m_arrCloseClasses[i];
        const std::string& title = job->m_arrCloseWindows[i];
        // An entry with no criterion at all never matches: it must not close an arbitrary window.
        const bool found = (!windowClass.empty() || !title.empty()) &&
                           m_platform.desktop.CloseApplicationWindow(windowClass, title);
        if (found || job->m_strFailJob == "no") continue;
        if (job->m_strFailJob == "yes" || job->m_strFailJob.empty()) {
            ReportMessage(messages::WindowNotFound(job->m_strName, windowClass, title), kStyleError, true);
        } else {
            ReportMessage(messages::UnknownFailJobValue(job->m_strName), kStyleError, true);
        }
        return false;
    }
    return true;
}

void CVormliftApp::ProcessObjects(CVormlift* job) {
    for (std::size_t k = 0; k < job->m_arrSources.size(); ++k) {
        m_strCurrentSource = ResolvePath(job->m_arrSources[k]);
        m_strCurrentTarget = ResolvePath(job->m_arrTargets[k]);
        if (job->m_arrActions[k] == "unzip") {
            bool unpacked = false;
            if (!job->m_arrTargets[k].empty()) {  // an empty one would be the root of the file system
                CreateDirectoryChain(m_platform.files, m_strCurrentTarget);
                unpacked = UnzipArchive(m_platform.files, m_strCurrentSource, m_strCurrentTarget);
            }
            if (!unpacked) {
                ReportMessage(messages::UnzipFailed(job->m_strName, m_strCurrentSource, m_strCurrentTarget),
                              kStyleWarning, true);
            }
        } else {
            ProcessObject(job, m_strCurrentSource, m_strCurrentTarget, job->m_arrActions[k], 0);
        }
    }
}

int CVormliftApp::FindConditions(const std::string& name, std::vector<CCondition*>* found) {
    int count = 0;
    for (const auto& condition : m_arrConditions) {
        if (condition->m_strName != name) continue;
        if (found != nullptr) found->push_back(condition.get());
        ++count;
    }
    return count;
}

}  // namespace vormlift
