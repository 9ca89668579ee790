// Reading the job file into condition and job records.
#include "jobfile/job_file_loader.h"

#include <exception>

#include "base/text.h"
#include "jobfile/job_values.h"
#include "platform/case_mapping.h"
#include "platform/file_system.h"
#include "platform/xml_document.h"
#include "report/messages.h"
#include "report/reporter.h"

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
    job->m_nRetry = ParseNumberOr(ChildText(element, "retry"), kDefaultRetry);
    job->m_bRollback = ToLower(ChildText(element, "rollback")) == "yes";

    ForEachChild(element, "closeapp", [&](const CXmlNodeWrapper& closeApp) {
        job->m_arrCloseClasses.push_back(ChildText(closeApp, "class"));
        job->m_arrCloseWindows.push_back(ChildText(closeApp, "window"));
        job->m_arrCloseWaits.push_back(ParseNumberOr(ChildText(closeApp, "wait"), kDefaultCloseWait));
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
        const CXmlNodeWrapper digest = object.SelectSingleNode("sha256");
        job->m_arrSha256.push_back(digest.IsValid() ? std::optional<std::string>(digest.GetText()) : std::nullopt);
    });
    return job;
}

// Fills `records` from the file. On any failure what was read of it is released before the
// caller reports, so that even a report made when memory ran out can be made.
JobFileState ReadJobFile(FileSystem& files, const std::string& path, JobFileRecords& records) {
    try {
        if (!files.Exists(path)) return JobFileState::kMissing;
        CXmlDocumentWrapper document;
        if (!document.Load(path)) return JobFileState::kNotLoadable;
        const CXmlNodeWrapper root = document.GetDocumentElement();
        ForEachChild(root, "condition",
                     [&](const CXmlNodeWrapper& element) { records.conditions.push_back(ReadCondition(element)); });
        ForEachChild(root, "job", [&](const CXmlNodeWrapper& element) { records.jobs.push_back(ReadJob(element)); });
        return JobFileState::kLoaded;
    } catch (const std::exception&) {
        records.jobs.clear();
        records.conditions.clear();
        return JobFileState::kNotLoadable;
    }
}

}  // namespace

JobFileLoader::JobFileLoader(FileSystem& files, Reporter& reporter) : m_files(files), m_reporter(reporter) {}

JobFileRecords JobFileLoader::Load(const std::string& path) {
    JobFileRecords records;
    records.state = ReadJobFile(m_files, path, records);
    if (records.state == JobFileState::kNotLoadable) {
        m_reporter.ReportMessage(messages::JobFileNotWellFormed(), kStyleError, false);
    }
    return records;
}

}  // namespace vormlift
