#include "app/vormlift_app.h"

#include <algorithm>
#include <exception>

#include "app/internal_error.h"
#include "app/messages.h"
#include "app/resolve_path.h"
#include "app/text.h"
#include "jobfile/xml_document.h"
#include "platform/desktop.h"
#include "platform/path_style.h"
#include "platform/process.h"

namespace vormlift {

namespace {

const char kDefaultJobFile[] = "Vormlift.xml";

template <typename Record>
void DeleteLastToFirst(std::vector<std::unique_ptr<Record>>& records) {
    while (!records.empty()) records.pop_back();
}

}  // namespace

std::string GetProgramDirectory(Process& process) {
    const std::string path = process.ProgramPath();
    const auto slash = path.find_last_of(kPathSeparator);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

CVormliftApp::CVormliftApp(PlatformServices platform)
    : m_cmdLine(platform.process.CommandLine()),
      m_wndNotification(platform.notifications),
      m_versionInfo(platform.versions),
      m_platform(platform),
      m_strCaption(CaptionFromProgramPath(platform.process.ProgramPath())) {}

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
        const int jobCount = LoadJobFile(path);
        if (jobCount == 0) {
            ReportMessage(messages::NoJobs(), kStyleError, false);
        } else if (jobCount > 0) {
            EvaluateConditions();
            RunSelectedJobs();
        }
    } catch (const RunCancelled&) {
        // The user ended the run; everything is released on the way out.
    } catch (const std::exception& failure) {
        // Memory ran out, or something failed that nothing below could handle: the run ends
        // here with one record instead of a crash, and everything is released on the way out.
        WriteInternalErrorRecord(m_platform.process, m_strCaption, failure.what());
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
}

void CVormliftApp::RunSelectedJobs() {
    for (std::size_t i = 0; i < m_arrJobs.size(); ++i) {
        CVormlift* job = m_arrJobs[i].get();
        if (!m_settings.m_strRunJob.empty() && m_settings.m_strRunJob != job->m_strName) continue;
        if (job->m_arrSources.size() == job->m_arrTargets.size()) {
            RunJob(job);
        } else {
            ReportMessage(messages::JobObjectsMisdefined(job->m_strName), kStyleWarning, true);
        }
    }
}

std::string CVormliftApp::ResolvePath(std::string path) const {
    return ResolveRelativePath(std::move(path), m_strProgramDir, kPathSeparator);
}

int CVormliftApp::ReportMessage(std::string text, unsigned style, bool cancellable) {
    std::string record = m_strCaption + ": ";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        record += text[i];
    }
    record += '\n';
    m_platform.process.WriteDiagnostic(record);

    if (m_settings.m_bSilent) return kAnswerNone;
    const unsigned type = style + (cancellable ? kStyleOkCancel : 0u);
    const int answer = m_platform.desktop.ShowMessage(m_strCaption, text, type);
    if (cancellable && answer == kAnswerCancel) throw RunCancelled{};
    return answer;
}

}  // namespace vormlift
