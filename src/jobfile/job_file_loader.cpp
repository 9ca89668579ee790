// Reading the job file into condition and job records.
#include <exception>

#include "app/messages.h"
#include "app/text.h"
#include "app/vormlift_app.h"
#include "jobfile/help_document.h"
#include "jobfile/job_values.h"
#include "jobfile/xml_document.h"
#include "platform/desktop.h"
#include "platform/file_system.h"

namespace vormlift {

namespace {

std::string ChildText(const CXmlNodeWrapper& parent, const char* name) {
    return parent.SelectSingleNode(name).GetText();
}

// Calls `visit` for each element child of `parent` named `name`, in document order.
template <typename Visit>
void ForEachChild(const CXmlNodeWrapper& parent, const char* name, Visit visit) {
    const std::unique_ptr<CXmlNodeList> list = parent.SelectNodes(name);
    if (!list) return;
    const long length = list->GetLength();
    for (long i = 0; i < length; ++i) visit(list->GetItem(i));
}

std::unique_ptr<CCondition> ReadCondition(const CXmlNodeWrapper& element) {
    auto condition = std::make_unique<CCondition>();
    condition->m_strName = ToLower(ChildText(element, "name"));
    condition->m_strFile = ChildText(element, "file");
    condition->m_strBlock = ToLower(ChildText(element, "block"));
    condition->m_strMethod = ToLower(ChildText(element, "method"));
    condition->m_strOperator = ToLower(ChildText(element, "operator"));
    condition->m_strReference = ChildText(element, "reference");
    return condition;
}

std::unique_ptr<CVormlift> ReadJob(const CXmlNodeWrapper& element) {
    auto job = std::make_unique<CVormlift>();
    job->m_strName = ToLower(ChildText(element, "name"));
    job->m_strConditioned = ToLower(ChildText(element, "conditioned"));
    job->m_strExecute = ChildText(element, "execute");
    job->m_nPreDelay = ParseNumber(ChildText(element, "predelay"));
    job->m_nPostDelay = ParseNumber(ChildText(element, "postdelay"));

    ForEachChild(element, "closeapp", [&](const CXmlNodeWrapper& closeApp) {
        job->m_arrCloseClasses.push_back(ChildText(closeApp, "class"));
        job->m_arrCloseWindows.push_back(ChildText(closeApp, "window"));
        job->m_strFailJob = ToLower(ChildText(closeApp, "failjob"));
    });

    const CXmlNodeWrapper balloon = element.SelectSingleNode("balloon");
    if (balloon.IsValid()) {
        job->m_nBalloonTimeout = ParseBalloonTimeout(ChildText(balloon, "timeout"));
        job->m_strBalloonTitle = ChildText(balloon, "title");
        job->m_strBalloonDescription = ChildText(balloon, "description");
    }

    ForEachChild(element, "object", [&](const CXmlNodeWrapper& object) {
        job->m_arrSources.push_back(ChildText(object, "source"));
        job->m_arrTargets.push_back(ChildText(object, "target"));
        job->m_arrActions.push_back(ToLower(ChildText(object, "action")));
    });
    return job;
}

enum class JobFileState { kMissing, kNotLoadable, kLoaded };

template <typename Record>
void DropAfter(std::vector<std::unique_ptr<Record>>& records, std::size_t count) {
    while (records.size() > count) records.pop_back();
}

// Appends the file's conditions and jobs to the lists. A file that fails in any way while it
// is read, running out of memory included, is not loadable and adds nothing; by the time the
// caller reports that, the document and what was read of it are released.
JobFileState ReadJobFile(FileSystem& files, const std::string& path,
                         std::vector<std::unique_ptr<CCondition>>& conditions,
                         std::vector<std::unique_ptr<CVormlift>>& jobs) {
    const std::size_t conditionsBefore = conditions.size();
    const std::size_t jobsBefore = jobs.size();
    try {
        if (!files.Exists(path)) return JobFileState::kMissing;
        CXmlDocumentWrapper document;
        if (!document.Load(path)) return JobFileState::kNotLoadable;
        const CXmlNodeWrapper root = document.GetDocumentElement();
        ForEachChild(root, "condition",
                     [&](const CXmlNodeWrapper& element) { conditions.push_back(ReadCondition(element)); });
        ForEachChild(root, "job", [&](const CXmlNodeWrapper& element) { jobs.push_back(ReadJob(element)); });
        return JobFileState::kLoaded;
    } catch (const std::exception&) {
        DropAfter(jobs, jobsBefore);
        DropAfter(conditions, conditionsBefore);
        return JobFileState::kNotLoadable;
    }
}

}  // namespace

int CVormliftApp::LoadJobFile(std::string path) {
    switch (ReadJobFile(m_platform.files, path, m_arrConditions, m_arrJobs)) {
        case JobFileState::kMissing:
            if (ReportMessage(messages::JobFileNotFound(), kStyleWarning | kStyleYesNo, false) == kAnswerYes)
                OfferHelpDocument();
            return -1;
        case JobFileState::kNotLoadable:
            ReportMessage(messages::JobFileNotWellFormed(), kStyleError, false);
            return -1;
        case JobFileState::kLoaded:
            break;
    }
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

}  // namespace vormlift
