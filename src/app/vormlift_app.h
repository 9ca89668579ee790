#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "conditions/file_version_info.h"
#include "jobfile/job_records.h"
#include "report/message_reporter.h"
#include "tray/notification_wnd.h"

namespace vormlift {

class Desktop;
class FileSystem;
class JournalStore;
class NotificationArea;
class Process;
class VersionService;

/// The operating system as the application object reaches it.
struct PlatformServices {
    FileSystem& files;
    Desktop& desktop;
    Process& process;
    NotificationArea& notifications;
    VersionService& versions;
    /// Journals of jobs that roll back, and the lock of the job file; without it no job can
    /// roll back and runs are not kept apart.
    JournalStore* journals = nullptr;
};

/// The directory of the running program file, ending with a separator; empty when the
/// program path holds no separator.
std::string GetProgramDirectory(Process& process);

/// The application: owns the run sequence and the records of one run, and wires the
/// subsystems that do the work (loader, condition evaluator, job runner).
class CVormliftApp {
public:
    using JobList = std::vector<std::unique_ptr<CVormlift>>;
    using ConditionList = std::vector<std::unique_ptr<CCondition>>;

    /// The platform services must outlive the application.
    explicit CVormliftApp(PlatformServices platform);
    virtual ~CVormliftApp();

    /// Runs the whole program: command line, job file, conditions, jobs. Always returns
    /// false; returns early, through RunCancelled, when a cancellable message is cancelled,
    /// and with one record on standard error when memory runs out or another std::exception
    /// reaches it.
    bool InitInstance();

    /// Applies /silent, /runjob and /jobfile from the command line; the last of each wins,
    /// other names are ignored.
    void ApplyParameters();

    /// A path with a leading ".\" (on Linux also "./" or a backslash form) taken relative
    /// to the program directory, without trailing separators. Touches no file.
    std::string ResolvePath(std::string path) const;

    /// Reports through the application's reporter (silent after /silent).
    int ReportMessage(std::string text, unsigned style, bool cancellable);

    /// Appends the job file's conditions and jobs to the application's lists. Returns the
    /// number of jobs, or -1 when the file is missing (after the offer of the help document)
    /// or not loadable (after its report).
    int LoadJobFile(std::string path);

    /// Decides every condition once and stores the result in its record.
    void EvaluateConditions();

    /// Hands every job of `jobs` that /runjob selects, in order, to RunJob; reports a job
    /// whose numbers of sources and targets differ instead of running it.
    void RunSelectedJobs(const JobList& jobs);

    /// Carries out one job against the application's conditions.
    void RunJob(CVormlift* job);

    /// The records read so far, in file order.
    const JobList& Jobs() const { return m_arrJobs; }
    const ConditionList& Conditions() const { return m_arrConditions; }

private:
    struct CommandLineSettings {
        bool m_bSilent = false;
        std::string m_strRunJob;
        std::string m_strJobFile;
    };

    void OfferHelpDocument();

    PlatformServices m_platform;
    MessageReporter m_reporter;
    std::string m_strProgramDir;
    CCommandLine m_cmdLine;
    CommandLineSettings m_settings;
    JobList m_arrJobs;
    ConditionList m_arrConditions;
    CNotificationWnd m_wndNotification;
    CFileVersionInfo m_versionInfo;
};

}  // namespace vormlift
