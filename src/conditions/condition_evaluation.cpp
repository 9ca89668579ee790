// Deciding every condition once, before the first job.
#include "conditions/condition_evaluation.h"

#include "conditions/compare_values.h"
#include "conditions/condition_operators.h"
#include "conditions/file_version_info.h"
#include "jobfile/resolve_path.h"
#include "report/messages.h"
#include "report/reporter.h"

namespace vormlift {

ConditionEvaluator::ConditionEvaluator(CFileVersionInfo& versionInfo, Reporter& reporter, std::string programDir)
    : m_versionInfo(versionInfo), m_reporter(reporter), m_programDir(std::move(programDir)) {}

// Each condition is decided on its own: a failure is reported, its return value goes unused, and
// the loop goes on with the next condition.
void ConditionEvaluator::EvaluateConditions(const std::vector<std::unique_ptr<CCondition>>& conditions) {
    for (const auto& condition : conditions) EvaluateCondition(*condition);
}

bool ConditionEvaluator::EvaluateCondition(CCondition& condition) {
    // A relative file name is taken from the program's directory, not from the working directory.
    const std::string path = ResolveRelativePath(condition.m_strFile, m_programDir);
    // Create resets the reader first, so a failed read never leaves the values of an earlier
    // condition's file behind.
    if (!m_versionInfo.Create(path)) {
        m_reporter.ReportMessage(messages::VersionUnreadable(condition.m_strName, path, m_versionInfo.LastError()),
                                 kStyleWarning, true);
        return false;
    }
    std::string blockValue;
    // The block name must be one of the twelve version strings, matched ignoring case.
    if (!m_versionInfo.GetValue(condition.m_strBlock, &blockValue)) {
        m_reporter.ReportMessage(messages::BlockUnreadable(condition.m_strName, condition.m_strBlock), kStyleWarning,
                                 true);
        return false;
    }
    int comparison = 0;  // positive when the reference is the greater
    if (!CompareValues(condition.m_strMethod, condition.m_strReference, blockValue, comparison)) {
        m_reporter.ReportMessage(messages::UnknownMethod(condition.m_strName), kStyleWarning, true);
        return false;
    }
    int holds = 0;
    if (!ApplyOperator(condition.m_strOperator, comparison, holds)) {
        m_reporter.ReportMessage(messages::UnknownOperator(condition.m_strName), kStyleWarning, true);
        return false;
    }
    // Only a fully decided condition gets a result; each early return above keeps the old value.
    condition.m_nResult = holds;
    // The note records every input of the decision, so a result can be traced from the log alone.
    m_reporter.Note("Bedingung '" + condition.m_strName + "': Datei: " + path + "; Block: " + condition.m_strBlock +
                    "; Wert: " + blockValue + "; Referenz: " + condition.m_strReference +
                    "; Methode: " + condition.m_strMethod + "; Operator: " + condition.m_strOperator +
                    "; Ergebnis: " + (holds == 1 ? "erfüllt" : "nicht erfüllt"));
    return true;
}

}  // namespace vormlift
