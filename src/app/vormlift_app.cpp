#include "app/vormlift_app.h"

#include <exception>

#include "app/internal_error.h"
#include "base/text.h"
#include "conditions/condition_evaluation.h"
#include "exec/job_runner.h"
#include "jobfile/help_document.h"
#include "jobfile/job_file_loader.h"
#include "jobfile/resolve_path.h"
#include "journal/job_file_lock.h"
#include "journal/rollback.h"
#include "platform/desktop.h"
#include "platform/file_system.h"
#include "platform/journal_store.h"
#include "platform/path_style.h"
#include "platform/process.h"
#include "platform/xml_document.h"
#include "report/messages.h"

namespace vormlift {

namespace {

const char kDefaultJobFile[] = "Vormlift.xml";

template <typename Record>
void DeleteLastToFirst(std::vector<std::unique_ptr<Record>>& records) {
    while (!records.empty()) records.pop_back();
}

template <typename Record>
void Append(std::vector<std::unique_ptr<Record>>& records, std::vector<std::unique_ptr<Record>>& more) {
    for (auto& record : more) records.push_back(std::move(record));
}

}  // namespace

std::string GetProgramDirectory(Process& process) {
    const std::string path = process.ProgramPath();
    const auto slash = path.find_last_of(kPathSeparator);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

CVormliftApp::CVormliftApp(PlatformServices platform)
    : m_platform(platform),
      m_reporter(platform.process, platform.desktop, CaptionFromProgramPath(platform.process.ProgramPath())),
      m_cmdLine(platform.process.CommandLine()),
      m_wndNotification(platform.notifications),
      m_versionInfo(platform.versions) {}

CVormliftApp::~CVormliftApp() {
    DeleteLastToFirst(m_arrJobs);
    DeleteLastToFirst(m_arrConditions);
}

bool CVormliftApp::InitInstance() {
    try {
        InitializeXmlComponent();
        m_strProgramDir = GetProgramDirectory(m_platform.process);
        ApplyParameters();

        const std::string path =
            m_settings.m_strJobFile.empty() ? m_strProgramDir + kDefaultJobFile : m_settings.m_strJobFile;
        // Two runs of one job file never interleave; jobs that a dead run left half-done are
        // undone before anything else happens.
        std::unique_ptr<LockedFile> jobFileLock;
        if (m_platform.journals != nullptr) {
            bool held = true;
            jobFileLock = HoldJobFile(m_platform.files, *m_platform.journals, m_platform.desktop, path,
                                      kJobFileWaitMilliseconds, held);
            if (!held) {
                ReportMessage(messages::JobFileBusy(), kStyleError, false);
                return false;
            }
            RecoverJournals(m_platform.files, *m_platform.journals, m_reporter);
        }
        const int jobCount = LoadJobFile(path);
        if (jobCount == 0) {
            ReportMessage(messages::NoJobs(), kStyleError, false);
        } else if (jobCount > 0) {
            EvaluateConditions();
            RunSelectedJobs(m_arrJobs);
        }
    } catch (const RunCancelled&) {
        // The user ended the run; everything is released on the way out.
    } catch (const std::exception& failure) {
        // Memory ran out, or something failed that nothing below could handle: the run ends
        // here with one record instead of a crash, and everything is released on the way out.
        WriteInternalErrorRecord(m_platform.process, m_reporter.Caption(), failure.what());
    }
    return false;
}

void CVormliftApp::ApplyParameters() {
    ParamList params;
    if (m_cmdLine.GetIndicatedParams(&params)) {
        for (const auto& param : params) {
            if (CompareIgnoringCase(param->m_strParam, "/silent") == 0) m_settings.m_bSilent = true;
            if (CompareIgnoringCase(param->m_strParam, "/runjob") == 0) m_settings.m_strRunJob = param->m_strArgument;
            if (CompareIgnoringCase(param->m_strParam, "/jobfile") == 0)
                m_settings.m_strJobFile = ResolvePath(param->m_strArgument);
        }
    }
    DeleteLastToFirst(params);
    m_reporter.SetSilent(m_settings.m_bSilent);
}

int CVormliftApp::LoadJobFile(std::string path) {
    JobFileRecords loaded = JobFileLoader(m_platform.files, m_reporter).Load(path);
    switch (loaded.state) {
        case JobFileState::kMissing:
            if (ReportMessage(messages::JobFileNotFound(), kStyleWarning | kStyleYesNo, false) == kAnswerYes)
                OfferHelpDocument();
            return -1;
        case JobFileState::kNotLoadable:
            return -1;
        case JobFileState::kLoaded:
            break;
    }
    // The lists are appended to, never cleared.
    Append(m_arrConditions, loaded.conditions);
    Append(m_arrJobs, loaded.jobs);
    return static_cast<int>(m_arrJobs.size());
}

void CVormliftApp::OfferHelpDocument() {
    // When the program directory is not writable, the user's temporary directory takes the copy.
    for (const std::string& directory : {m_strProgramDir, m_platform.files.TemporaryDirectory()}) {
        const std::string path = directory + kHelpDocumentName;
        if (WriteHelpDocument(m_platform.files, m_platform.process, path)) {
            m_platform.desktop.OpenFile(path);
            return;
        }
    }
}

void CVormliftApp::EvaluateConditions() {
    ConditionEvaluator(m_versionInfo, m_reporter, m_strProgramDir).EvaluateConditions(m_arrConditions);
}

void CVormliftApp::RunSelectedJobs(const JobList& jobs) {
    for (const auto& job : jobs) {
        if (!m_settings.m_strRunJob.empty() && m_settings.m_strRunJob != job->m_strName) continue;
        if (job->m_arrSources.size() == job->m_arrTargets.size()) {
            RunJob(job.get());
        } else {
            ReportMessage(messages::JobObjectsMisdefined(job->m_strName), kStyleWarning, true);
        }
    }
}

void CVormliftApp::RunJob(CVormlift* job) {
    JobRunner(m_platform.files, m_platform.desktop, m_reporter, m_wndNotification, m_arrConditions, m_strProgramDir,
              m_platform.journals)
        .RunJob(*job);
}

std::string CVormliftApp::ResolvePath(std::string path) const {
    return ResolveRelativePath(std::move(path), m_strProgramDir);
}

int CVormliftApp::ReportMessage(std::string text, unsigned style, bool cancellable) {
    return m_reporter.ReportMessage(text, style, cancellable);
}

}  // namespace vormlift
