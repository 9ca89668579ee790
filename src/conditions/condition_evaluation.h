#pragma once

#include <memory>
#include <string>
#include <vector>

#include "jobfile/job_records.h"

namespace vormlift {

class CFileVersionInfo;
class Reporter;

/// Decides the job file's conditions against the version resources of the files they name.
class ConditionEvaluator {
public:
    /// `versionInfo` reads the files, each read replacing the last; relative paths are taken
    /// from `programDir`. The reader and the reporter must outlive the evaluator.
    ConditionEvaluator(CFileVersionInfo& versionInfo, Reporter& reporter, std::string programDir);

    /// Decides every condition once, in order, and stores 1 (holds) or 0 in its m_nResult.
    void EvaluateConditions(const std::vector<std::unique_ptr<CCondition>>& conditions);

    /// Decides one condition. False, after the report and with m_nResult untouched, when its
    /// file cannot be read or its block, method or operator is unknown.
    bool EvaluateCondition(CCondition& condition);

private:
    CFileVersionInfo& m_versionInfo;
    Reporter& m_reporter;
    std::string m_programDir;
};

}  // namespace vormlift
