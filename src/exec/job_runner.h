#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "jobfile/job_records.h"
#include "report/object_tally.h"

namespace vormlift {

class CNotificationWnd;
class ClosingWindow;
class Desktop;
class FileSystem;
class JournalStore;
class ObjectActions;
class ProgressSink;
class Reporter;
struct Settlement;
class StopRequest;

/// Carries out jobs, one at a time, step by step.
class JobRunner {
public:
    using ConditionList = std::vector<std::unique_ptr<CCondition>>;

    /// `conditions` are the decided conditions that jobs name; relative paths are taken from
    /// `programDir`; the journals of jobs that roll back go into `journals` (without one such a
    /// job reports that it cannot keep a journal); `progress`, when given, hears how far the
    /// objects are. `stop`, when given, ends the job as a Cancel does once the system asks the
    /// run to end: at the next file boundary, or at once from a wait; a job that rolls back holds
    /// it while it runs. Everything passed must outlive the runner.
    JobRunner(FileSystem& files, Desktop& desktop, Reporter& reporter, CNotificationWnd& notification,
              const ConditionList& conditions, std::string programDir, JournalStore* journals = nullptr,
              ProgressSink* progress = nullptr, StopRequest* stop = nullptr);
    ~JobRunner();

    /// Carries out `job`: condition check, balloon, wait before, closing of applications,
    /// objects, wait after, file to execute. Only the condition check and the closing of
    /// applications end the job early; every failure is reported. A file in use is tried
    /// again for up to the job's m_nRetry milliseconds before its failure is reported. In a job
    /// that rolls back, the first failure ends its object and the job. Throws RunCancelled
    /// when a message is cancelled or a stop is asked for.
    void RunJob(const CVormlift& job);

    /// Counts the conditions named `name` (exactly) and appends them to `found` when given.
    int FindConditions(const std::string& name, std::vector<const CCondition*>* found) const;

private:
    /// Why `job` is not carried out (its condition, after the report when there is none of
    /// its name); empty when it is.
    std::string WhySkipped(const CVormlift& job);
    /// The steps after the condition check; false when closing an application ended the job.
    bool RunSteps(const CVormlift& job);
    /// Starts the job's file to execute with its arguments; a file that is missing or cannot
    /// be started is reported.
    void Execute(const CVormlift& job);
    /// Asks each application to close, then waits for each, at most its closeapp's bound.
    /// False, after the report, when a window is not found and the job's failjob ends it.
    bool CloseApplications(const CVormlift& job);
    void ProcessObjects(const CVormlift& job);
    /// A job that rolls back: its objects until the first that fails, through a journal; then
    /// the journal is committed, or everything is undone and the rollback reported.
    void ProcessObjectsAsOne(const CVormlift& job, FileSystem& files);
    /// Carries out object `k` of `job` from `source` to `target` (resolved) with `actions`; false,
    /// after its report, when it failed.
    bool ProcessObject(const CVormlift& job, std::size_t k, const std::string& source, const std::string& target,
                       ObjectActions& actions);
    /// Reports the end of a rollback: complete, with what was left, or where it stopped.
    void ReportRollBack(const CVormlift& job, const Settlement& settlement);
    /// One line for the support log: what the object at `index` carried out, and how long it took.
    void NoteObject(const CVormlift& job, std::size_t index, const std::string& source, const std::string& target,
                    const ObjectTally& tally, std::chrono::steady_clock::duration took);
    std::string ResolvePath(const std::string& path) const;
    /// Waits `milliseconds` (none when not positive), ending early when a stop is asked for;
    /// then throws RunCancelled when one was.
    void Pause(int milliseconds);
    /// Waits until the closed `window`'s application has ended, at most `milliseconds`, ending
    /// early when a stop is asked for. True when it ended. The progress hears `what` meanwhile;
    /// throws RunCancelled when the progress window asks to stop.
    bool WaitUntilGone(ClosingWindow& window, unsigned milliseconds, const std::string& what);
    void ThrowIfStopped() const;

    FileSystem& m_files;
    Desktop& m_desktop;
    Reporter& m_reporter;
    CNotificationWnd& m_notification;
    const ConditionList& m_conditions;
    std::string m_programDir;
    JournalStore* m_journals;
    StopRequest* m_stop;
    std::unique_ptr<ProgressSink> m_stoppable;  // the progress that also asks to stop on a request
    ProgressSink* m_progress;
    const bool m_shown;  // someone sees the progress: the objects' sizes are worth looking up
};

}  // namespace vormlift
