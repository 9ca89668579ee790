// Deciding every condition once, before the first job.
#include "app/messages.h"
#include "app/vormlift_app.h"
#include "conditions/compare_values.h"
#include "conditions/condition_operators.h"
#include "platform/desktop.h"

namespace vormlift {

void CVormliftApp::EvaluateConditions() {
    for (const auto& condition : m_arrConditions) EvaluateCondition(*condition);
}

bool CVormliftApp::EvaluateCondition(CCondition& condition) {
    const std::string path = ResolvePath(condition.m_strFile);
    if (!m_versionInfo.Create(path)) {
        ReportMessage(messages::VersionUnreadable(condition.m_strName, path, m_versionInfo.LastError()), kStyleWarning,
                      true);
        return false;
    }
    std::string blockValue;
    if (!m_versionInfo.GetValue(condition.m_strBlock, &blockValue)) {
        ReportMessage(messages::BlockUnreadable(condition.m_strName, condition.m_strBlock), kStyleWarning, true);
        return false;
    }
    int comparison = 0;  // positive when the reference is the greater
    if (!CompareValues(condition.m_strMethod, condition.m_strReference, blockValue, comparison)) {
        ReportMessage(messages::UnknownMethod(condition.m_strName), kStyleWarning, true);
        return false;
    }
    int holds = 0;
    if (!ApplyOperator(condition.m_strOperator, comparison, holds)) {
        ReportMessage(messages::UnknownOperator(condition.m_strName), kStyleWarning, true);
        return false;
    }
    condition.m_nResult = holds;
    return true;
}

}  // namespace vormlift
