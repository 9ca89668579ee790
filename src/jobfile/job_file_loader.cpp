// Reading the job file into condition and job records.
#include "jobfile/job_file_loader.h"

#include <climits>
#include <exception>
#include <optional>

#include "base/text.h"
#include "jobfile/job_values.h"
#include "jobfile/signing_key.h"
#include "platform/case_mapping.h"
#include "platform/file_system.h"
#include "platform/regular_file.h"
#include "platform/xml_document.h"
#include "report/messages.h"
#include "report/reporter.h"

namespace vormlift {

namespace {

// As large as the XML component takes in one piece.
constexpr std::uint64_t kJobFileSizeLimit = INT_MAX - 1;

// Every record field is read through this; the places that must tell a missing element from an
// empty one (balloon, sha256, sequence, expires) test IsValid on the node instead.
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

// Names and keywords are lowered so later comparisons ignore case; the file path and the reference
// stay as written, and m_nResult is left at its default -1.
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
    job->m_strArguments = ChildText(element, "arguments");
    // Empty or missing delays read as 0, whereas an empty retry falls back to kDefaultRetry (5000
    // ms); a text like "abc" reads as 0 for both.
    job->m_nPreDelay = ParseNumber(ChildText(element, "predelay"));
    job->m_nPostDelay = ParseNumber(ChildText(element, "postdelay"));
    job->m_nRetry = ParseNumberOr(ChildText(element, "retry"), kDefaultRetry);
    // Only "yes" in any letter case turns rollback on; every other text, empty included, leaves it
    // off.
    job->m_bRollback = ToLower(ChildText(element, "rollback")) == "yes";

    // Each closeapp adds one entry to each of the three close lists, keeping them parallel by
    // index; m_strFailJob is overwritten each time, so the last closeapp's failjob wins.
    ForEachChild(element, "closeapp", [&](const CXmlNodeWrapper& closeApp) {
        job->m_arrCloseClasses.push_back(ChildText(closeApp, "class"));
        job->m_arrCloseWindows.push_back(ChildText(closeApp, "window"));
        job->m_arrCloseWaits.push_back(ParseNumberOr(ChildText(closeApp, "wait"), kDefaultCloseWait));
        job->m_strFailJob = ToLower(ChildText(closeApp, "failjob"));
    });

    const CXmlNodeWrapper balloon = element.SelectSingleNode("balloon");
    // Without a balloon element the timeout stays -1 (no balloon). With one, an empty timeout
    // counts as digits only and gives 0, while "5s" or "-1" gives 10000.
    if (balloon.IsValid()) {
        job->m_nBalloonTimeout = ParseBalloonTimeout(ChildText(balloon, "timeout"));
        job->m_strBalloonTitle = ChildText(balloon, "title");
        job->m_strBalloonDescription = ChildText(balloon, "description");
    }

    // Each object pushes exactly one entry onto all four object lists, so index i names the same
    // object in each.
    ForEachChild(element, "object", [&](const CXmlNodeWrapper& object) {
        job->m_arrSources.push_back(ChildText(object, "source"));
        job->m_arrTargets.push_back(ChildText(object, "target"));
        job->m_arrActions.push_back(ToLower(ChildText(object, "action")));
        const CXmlNodeWrapper digest = object.SelectSingleNode("sha256");
        // A present but blank sha256 element yields an empty string rather than nothing, so it
        // stays distinguishable from an absent one.
        job->m_arrSha256.push_back(digest.IsValid() ? std::optional<std::string>(digest.GetText()) : std::nullopt);
    });
    return job;
}

// The text of the root's child `name`, when there is one.
std::optional<std::string> OptionalChildText(const CXmlNodeWrapper& root, const char* name) {
    const CXmlNodeWrapper child = root.SelectSingleNode(name);
    if (!child.IsValid()) return std::nullopt;
    return child.GetText();
}

// The support log's words for where and why the parser refused the job file.
std::string DescribeParseFailure(const CXmlDocumentWrapper::ParseFailure& failure) {
    if (failure.reason == "DOCTYPE") return "enthält eine DOCTYPE-Deklaration, die nicht erlaubt ist";
    std::string text = "nicht wohlgeformt";
    if (failure.line > 0) text += ": Zeile " + std::to_string(failure.line);
    if (failure.column > 0) text += ", Spalte " + std::to_string(failure.column);
    if (!failure.reason.empty()) text += " (Parser: " + failure.reason + ")";
    return text;
}

// Fills `records` from the file; with a key, only when the signature of the very bytes parsed
// holds (else `refusal` tells why). On any failure what was read of it is released before the
// caller reports, so that even a report made when memory ran out can be made.
JobFileState ReadJobFile(FileSystem& files, const std::string& path, const SigningKey* key, JobFileRecords& records,
                         std::string& refusal, std::string& why) {
    try {
        if (!files.Exists(path)) return JobFileState::kMissing;
        std::vector<char> bytes;
        {
            std::uint32_t error = 0;
            const std::unique_ptr<InputFile> file = OpenRegularFile(path, error);
            if (!file) {
                why = "nicht geöffnet (Fehler " + std::to_string(error) + ")";
                return JobFileState::kNotLoadable;
            }
            if (!ReadAllBytes(*file, kJobFileSizeLimit, bytes)) {
                why = "nicht gelesen oder größer als " + std::to_string(kJobFileSizeLimit) + " Bytes";
                return JobFileState::kNotLoadable;
            }
        }
        // The signature is checked over the same bytes that are then parsed, so what is parsed is
        // exactly what was checked; a refusal fills `refusal` and leaves `why` empty.
        if (key != nullptr && !CheckJobFileSignature(files, *key, path, bytes, refusal)) return JobFileState::kNotLoadable;
        CXmlDocumentWrapper document;
        if (!document.LoadBytes(bytes)) {
            why = DescribeParseFailure(document.LastParseFailure());
            return JobFileState::kNotLoadable;
        }
        const CXmlNodeWrapper root = document.GetDocumentElement();
        ForEachChild(root, "condition",
                     [&](const CXmlNodeWrapper& element) { records.conditions.push_back(ReadCondition(element)); });
        ForEachChild(root, "job", [&](const CXmlNodeWrapper& element) { records.jobs.push_back(ReadJob(element)); });
        records.sequence = OptionalChildText(root, "sequence");
        records.expires = OptionalChildText(root, "expires");
        return JobFileState::kLoaded;
    } catch (const std::exception& failure) {
        records.jobs.clear();
        records.conditions.clear();
        why = std::string("nicht gelesen: ") + failure.what();
        return JobFileState::kNotLoadable;
    }
}

}  // namespace

JobFileLoader::JobFileLoader(FileSystem& files, Reporter& reporter) : m_files(files), m_reporter(reporter) {}

JobFileRecords JobFileLoader::Load(const std::string& path, const SigningKey* key) {
    JobFileRecords records;
    std::string refusal;
    std::string why;
    // Reporting waits until ReadJobFile has returned, when the bytes and XML document are gone.
    records.state = ReadJobFile(m_files, path, key, records, refusal, why);
    if (records.state == JobFileState::kNotLoadable) {
        // The log line is only written when `why` was set; a signing refusal sets only `refusal`
        // and picks the signing message instead of the well-formedness one.
        if (!why.empty()) m_reporter.Log(LogLevel::kError, "JobFile " + path + " " + why);
        m_reporter.ReportMessage(refusal.empty() ? messages::JobFileNotWellFormed()
                                                 : messages::JobFileSigningRefused(path, refusal),
                                 kStyleError, false);
    }
    return records;
}

}  // namespace vormlift
