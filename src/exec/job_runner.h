#pragma once

#include <memory>
#include <string>
#include <vector>

#include "exec/object_actions.h"
#include "jobfile/job_records.h"

namespace vormlift {

class CNotificationWnd;
class Desktop;
class FileSystem;
class Reporter;

/// Carries out jobs, one at a time, step by step.
class JobRunner {
public:
    using ConditionList = std::vector<std::unique_ptr<CCondition>>;

    /// `conditions` are the decided conditions that jobs name; relative paths are taken from
    /// `programDir`. Everything passed by reference must outlive the runner.
    JobRunner(FileSystem& files, Desktop& desktop, Reporter& reporter, CNotificationWnd& notification,
              const ConditionList& conditions, std::string programDir);

    /// Carries out `job`: condition check, balloon, wait before, closing of applications,
    /// objects, wait after, file to execute. Only the condition check and the closing of
    /// applications end the job early; every failure is reported.
    void RunJob(const CVormlift& job);

    /// Counts the conditions named `name` (exactly) and appends them to `found` when given.
    int FindConditions(const std::string& name, std::vector<const CCondition*>* found) const;

private:
    /// False, after the report, when a window is not found and the job's failjob ends it.
    bool CloseApplications(const CVormlift& job);
    void ProcessObjects(const CVormlift& job);
    /// Whether `source` is the file whose SHA-256 `value` (hexadecimal, any case) gives; false,
    /// after the report, when it is another or no digest can be taken.
    bool SourceDigestHolds(const CVormlift& job, const std::string& source, const std::string& value);
    std::string ResolvePath(const std::string& path) const;

    FileSystem& m_files;
    Desktop& m_desktop;
    Reporter& m_reporter;
    CNotificationWnd& m_notification;
    const ConditionList& m_conditions;
    std::string m_programDir;
    ObjectActions m_actions;
};

}  // namespace vormlift
