#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "conditions/file_version_info.h"
#include "jobfile/job_file_loader.h"
#include "jobfile/job_records.h"
#include "report/message_reporter.h"
#include "tray/notification_wnd.h"

namespace vormlift {

class Desktop;
class FileLocker;
class FileSystem;
class JournalStore;
class SequenceLedger;
class NotificationArea;
class Process;
class StopRequest;
class VersionService;

/// The operating system as the application object reaches it.
struct PlatformServices {
    FileSystem& files;
    Desktop& desktop;
    Process& process;
    NotificationArea& notifications;
    VersionService& versions;
    /// Journals of jobs that roll back; without it no job can roll back.
    JournalStore* journals = nullptr;
    /// The lock of the job file; without it runs of one job file are not kept apart.
    FileLocker* locks = nullptr;
    /// The system's request to end the run (signals, console events, the end of the session):
    /// a Cancel. Without it only the user's Cancel ends a run early.
    StopRequest* stop = nullptr;
};

/// The exit codes of a run.
enum ExitCode : int {
    kExitSuccess = 0,    ///< every selected job ran and nothing was reported
    kExitReported = 1,   ///< at least one failure or warning was reported
    kExitCancelled = 2,  ///< the user cancelled the run
    kExitUsage = 3,      ///< the command line could not be used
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

    /// Runs the whole program: command line, job file, conditions, jobs; or, when the command
    /// line asks for it, only shows the usage or the version. Always returns false; returns
    /// early, through RunCancelled, when a cancellable message is cancelled, and with one
    /// record on standard error when memory runs out or another std::exception reaches it.
    /// ExitCode() tells how the run went.
    bool InitInstance();

    /// The exit code of the run so far (see ExitCode).
    int ExitCode() const;

    /// Applies /silent, /runjob, /jobfile, /log and the help and version switches from the
    /// command line; the last of each wins, other names are ignored. A word outside every
    /// argument that starts with '-' and is no help or version switch makes the command line
    /// unusable.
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
        std::string m_strLog;
        bool m_bUsage = false;
        bool m_bVersion = false;
        std::string m_strUnknownSwitch;  ///< the first word the program cannot use
    };

    /// Everything InitInstance does inside its handlers.
    void RunSequence();
    /// Throws RunCancelled once the system asked the run to stop.
    void ThrowIfStopped() const;
    /// Takes the words of an argument that no parameter uses: help switches, or an unknown one.
    void ApplyFreeWords(const std::string& argument);
    /// Answers "Yes" to the help question: shows the help document, or says why it cannot.
    void OfferHelpDocument();
    /// Shows the usage or version text: `output` on standard output, else `boxText` in a message
    /// box unless silent.
    void ShowInformation(const std::string& output, const std::string& boxText);
    void OpenLog(const std::string& jobFile);
    /// Signed mode, after the signature held: the job file's own demands and its sequence
    /// against the ledger of the key. False after reporting the refusal.
    bool AdmitSignedJobFile(const std::string& path, const std::string& keyId, const JobFileRecords& records);
    /// Keeps the sequence of the signed job file that ran, so that no older one runs after it.
    void RecordSignedSequence();

    PlatformServices m_platform;
    MessageReporter m_reporter;
    std::string m_strProgramDir;
    CCommandLine m_cmdLine;
    CommandLineSettings m_settings;
    JobList m_arrJobs;
    ConditionList m_arrConditions;
    CNotificationWnd m_wndNotification;
    CFileVersionInfo m_versionInfo;
    bool m_bCancelled = false;
    bool m_bUsageError = false;
    bool m_bInternalError = false;
    bool m_bLogRequested = false;
    std::unique_ptr<SequenceLedger> m_sequenceLedger;  ///< held from the check to the record
    std::uint64_t m_nSignedSequence = 0;
    bool m_bRecordSequence = false;  ///< the signed job file's jobs have begun to run
};

}  // namespace vormlift
