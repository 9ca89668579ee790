#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "conditions/file_version_info.h"
#include "jobfile/job_records.h"
#include "tray/notification_wnd.h"

namespace vormlift {

class Desktop;
class FileSystem;
class NotificationArea;
class Process;
class VersionService;
struct SearchResult;

/// The operating system as the application object reaches it.
struct PlatformServices {
    FileSystem& files;
    Desktop& desktop;
    Process& process;
    NotificationArea& notifications;
    VersionService& versions;
};

/// Thrown by ReportMessage when the user cancels: the run ends at once, and unwinding
/// runs every destructor on the way out. Deliberately not a std::exception, so that no
/// handler for ordinary failures can swallow it.
struct RunCancelled {};

/// The directory of the running program file, ending with a separator; empty when the
/// program path holds no separator.
std::string GetProgramDirectory(Process& process);

/// The application: owns the whole state of one run.
class CVormliftApp {
public:
    explicit CVormliftApp(PlatformServices platform);
    virtual ~CVormliftApp();

    /// Runs the whole program: command line, job file, conditions, jobs. Always returns
    /// false; returns early, through RunCancelled, when a cancellable message is cancelled,
    /// and with one record on standard error when memory runs out or another std::exception
    /// reaches it.
    bool InitInstance();

    /// A path with a leading ".\" (on Linux also "./" or a backslash form) taken relative
    /// to the program directory, without trailing separators. Touches no file.
    std::string ResolvePath(std::string path) const;

    /// Shows `text` with `style`, OK and Cancel when `cancellable`; writes it to standard
    /// error in any case. Returns the answer, 0 in silent mode. Throws RunCancelled when a
    /// cancellable message is answered with Cancel.
    int ReportMessage(std::string text, unsigned style, bool cancellable);

    /// Reads the job file into m_arrConditions and m_arrJobs. Returns the number of jobs,
    /// or -1 when the file is missing or not loadable (already reported).
    int LoadJobFile(std::string path);

    /// Decides every condition once and stores the result in its record.
    void EvaluateConditions();

    /// Hands every job that /runjob selects, in file order, to RunJob; reports a job whose
    /// numbers of sources and targets differ instead of running it.
    void RunSelectedJobs();

    /// Carries out one job: condition check, balloon, wait before, closing of applications,
    /// objects, wait after, file to execute.
    void RunJob(CVormlift* job);

    /// Counts the conditions named `name` (exactly) and appends them to `found` when given.
    int FindConditions(const std::string& name, std::vector<CCondition*>* found);

    /// Deletes, moves or copies one object (`action` "delete", "move", anything else copies).
    /// A directory's contents go into the target, a file becomes the target, and each match of
    /// a pattern goes into the target under its own name. At `level` 0 (the object itself) a
    /// copy or move whose target equals or lies inside its source is refused. Reports each
    /// failure; returns false when anything failed.
    bool ProcessObject(CVormlift* job, std::string source, std::string target, const std::string& action, int level);

    /// The caption of every message: the program file's name without its extension.
    const std::string& Caption() const { return m_strCaption; }

    struct CommandLineSettings {
        bool m_bSilent = false;
        std::string m_strRunJob;
        std::string m_strJobFile;
    };

    std::string m_strProgramDir;
    CCommandLine m_cmdLine;
    CommandLineSettings m_settings;
    std::vector<std::unique_ptr<CVormlift>> m_arrJobs;
    std::vector<std::unique_ptr<CCondition>> m_arrConditions;
    std::string m_strCurrentSource;
    std::string m_strCurrentTarget;
    CNotificationWnd m_wndNotification;
    CFileVersionInfo m_versionInfo;

private:
    void ApplyParameters();
    bool DeleteObject(CVormlift* job, const std::string& source);
    void DeleteOne(const std::string& path, bool asTree);
    /// False, after the report, when the target of a copy or move lies in what it transfers.
    bool IsOutsideEverySource(CVormlift* job, const SearchResult& found, const std::string& source,
                              const std::string& target, bool move);
    bool TransferFile(CVormlift* job, const std::string& source, const std::string& target, bool move);
    void ReportTransferFailure(CVormlift* job, bool move, const std::string& source, const std::string& target,
                               std::uint32_t code);
    bool CloseApplications(CVormlift* job);
    void ProcessObjects(CVormlift* job);
    bool EvaluateCondition(CCondition& condition);
    void OfferHelpDocument();

    PlatformServices m_platform;
    std::string m_strCaption;
};

}  // namespace vormlift
