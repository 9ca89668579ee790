// Reading the job file into condition and job records.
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

}  // namespace

int CVormliftApp::LoadJobFile(std::string path) {
    if (!m_platform.files.Exists(path)) {
        if (ReportMessage(messages::JobFileNotFound(), kStyleWarning | kStyleYesNo, false) == kAnswerYes)
            OfferHelpDocument();
        return -1;
    }

    CXmlDocumentWrapper document;
    try {
        if (!document.Load(path)) {
            ReportMessage(messages::JobFileNotWellFormed(), kStyleError, false);
            return -1;
        }
        const CXmlNodeWrapper root = document.GetDocumentElement();
        ForEachChild(root, "condition",
                     [&](const CXmlNodeWrapper& element) { m_arrConditions.push_back(ReadCondition(element)); });
        ForEachChild(root, "job", [&](const CXmlNodeWrapper& element) { m_arrJobs.push_back(ReadJob(element)); });
    } catch (const XmlAccessError&) {
        // The component failed while the document was walked: treat the file as not loadable.
        ReportMessage(messages::JobFileNotWellFormed(), kStyleError, false);
        return -1;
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
