/*
 * Runs the program from its start to its exit code. InitInstance calls RunSequence, which reads
 * the parameters and opens the optional log. It then answers help or version requests, or takes
 * the job-file lock, undoes jobs left half-done, loads the job file, checks its signed records
 * when a key lies beside the program, evaluates the conditions and runs the selected jobs. A
 * cancel or failure thrown on that path ends in InitInstance. InitInstance then records an
 * admitted sequence and leaves flags that ExitCode ranks.
 */
#include "app/vormlift_app.h"

#include <chrono>
#include <exception>

#include "app/internal_error.h"
#include "app/signed_mode.h"
#include "app/usage_text.h"
#include "base/path.h"
#include "base/text.h"
#include "conditions/condition_evaluation.h"
#include "exec/job_runner.h"
#include "jobfile/help_document.h"
#include "jobfile/job_file_loader.h"
#include "jobfile/resolve_path.h"
#include "jobfile/signing_key.h"
#include "journal/job_file_lock.h"
#include "journal/rollback.h"
#include "journal/sequence_ledger.h"
#include "platform/case_mapping.h"
#include "platform/desktop.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/journal_store.h"
#include "platform/path_style.h"
#include "platform/process.h"
#include "platform/stop_request.h"
#include "platform/xml_document.h"
#include "report/messages.h"
#include "report/progress_tracker.h"

namespace vormlift {

namespace {

const char kDefaultJobFile[] = "Vormlift.xml";

template <typename Record>
void DeleteLastToFirst(std::vector<std::unique_ptr<Record>>& records) {
    while (!records.empty()) records.pop_back();
}

template <typename Record>
void Append(std::vector<std::unique_ptr<Record>>& records, std::vector<std::unique_ptr<Record>>& more) {
    // Moves each record over; `more` keeps its size but holds null pointers afterwards.
    for (auto& record : more) records.push_back(std::move(record));
}

CCommandLine CommandLineOf(Process& process) {
    std::vector<std::string> words;
    // Argv words are used when the process supplies them; otherwise CCommandLine splits the whole
    // command line. Both use the platform's name rule.
    if (process.ArgumentWords(words)) return CCommandLine(words, kPlatformNameRule);
    return CCommandLine(process.CommandLine());
}

// Compares ignoring case, so "/SILENT" counts; a record without a name matches none.
bool IsNamed(const CIndicatedParam& param, const char* name) { return CompareIgnoringCase(param.m_strParam, name) == 0; }

}  // namespace

std::string GetProgramDirectory(Process& process) {
    const std::string path = process.ProgramPath();
    // Keeps the program path up to the start of its last part.
    return path.substr(0, LastPartStart(path, kPathSeparator));
}

CVormliftApp::CVormliftApp(PlatformServices platform)
    : m_platform(platform),
      m_reporter(platform.process, platform.desktop, CaptionFromProgramPath(platform.process.ProgramPath()),
                 platform.stop),
      m_cmdLine(CommandLineOf(platform.process)),
      m_wndNotification(platform.notifications),
      m_versionInfo(platform.versions) {}

CVormliftApp::~CVormliftApp() {
    // Jobs are deleted before conditions, each list from its last record back.
    DeleteLastToFirst(m_arrJobs);
    DeleteLastToFirst(m_arrConditions);
}

bool CVormliftApp::InitInstance() {
    try {
        RunSequence();
    } catch (const RunCancelled&) {
        // The user ended the run; everything is released on the way out.
        m_bCancelled = true;
    } catch (const std::exception& failure) {
        // Memory ran out, or something failed that nothing below could handle: the run ends
        // here with one record instead of a crash, and everything is released on the way out.
        WriteInternalErrorRecord(m_platform.process, m_reporter.Caption(), failure.what());
        m_bInternalError = true;
    }
    // Runs whether RunSequence ended normally, was cancelled or failed, as long as the jobs of an
    // admitted signed job file had been reached.
    RecordSignedSequence();
    // A signal, a console event or the end of the session is the user's Cancel, whenever it came.
    if (m_platform.stop != nullptr && m_platform.stop->Requested()) m_bCancelled = true;
    if (m_bLogRequested) m_reporter.Note("Ende: Exit-Code " + std::to_string(ExitCode()));
    // Returns false in every case; the result of the run is read through ExitCode.
    return false;
}

void CVormliftApp::RunSequence() {
    InitializeXmlComponent();
    // Must be set before ApplyParameters, which resolves ./ paths against it.
    m_strProgramDir = GetProgramDirectory(m_platform.process);
    ApplyParameters();

    const std::string path =
        m_settings.m_strJobFile.empty() ? m_strProgramDir + kDefaultJobFile : m_settings.m_strJobFile;
    // The log is opened before help or version is answered, so those runs are logged too.
    OpenLog(path);
    // Help wins over version when both are asked for, and either one wins over an unknown switch.
    if (m_settings.m_bUsage || m_settings.m_bVersion) {
        if (m_settings.m_bUsage) {
            ShowInformation(UsageText(m_reporter.Caption()), UsageBoxText(m_reporter.Caption()));
        } else {
            ShowInformation(VersionText(), VersionText());
        }
        return;
    }
    if (!m_settings.m_strUnknownSwitch.empty()) {
        // This flag gives the usage exit code, which outranks every other outcome in ExitCode.
        m_bUsageError = true;
        ReportMessage(messages::UnknownSwitch(m_settings.m_strUnknownSwitch, m_reporter.Caption()), kStyleError, false);
        return;
    }
    // Two runs of one job file never interleave; jobs that a dead run left half-done are
    // undone before anything else happens.
    std::unique_ptr<FileLock> jobFileLock;
    // The lock lives until RunSequence returns or throws, so it covers the loading and every job.
    if (m_platform.locks != nullptr) {
        const auto waiting = [this] {
            m_reporter.Note("Ein anderer Vormlift führt diese JobFile aus: warte auf sein Ende");
        };
        const JobFileHold hold = HoldJobFile(*m_platform.locks, m_platform.desktop, path, kJobFileWaitMilliseconds,
                                             jobFileLock, waiting);
        // Only kBusy stops the run here; any other result goes on.
        if (hold == JobFileHold::kBusy) {
            ReportMessage(messages::JobFileBusy(), kStyleError, false);
            return;
        }
    }
    if (m_platform.journals != nullptr) {
        // Undoing is finished even when a stop comes meanwhile.
        const StopHold stopHold(m_platform.stop);
        RecoverJournals(m_platform.files, *m_platform.journals, m_reporter);
    }
    // A stop that came during recovery takes effect only here, once the undoing has finished.
    ThrowIfStopped();
    // -1 means the job file could not be used and nothing more is reported here; 0 means a job
    // file without jobs; any other value is the number of jobs held.
    const int jobCount = LoadJobFile(path);
    ThrowIfStopped();
    if (jobCount == 0) {
        ReportMessage(messages::NoJobs(), kStyleError, false);
    } else if (jobCount > 0) {
        EvaluateConditions();
        // The sequence is recorded only when a signed job file was admitted and its jobs are about
        // to run.
        m_bRecordSequence = m_sequenceLedger != nullptr;
        RunSelectedJobs(m_arrJobs);
    }
}

void CVormliftApp::ThrowIfStopped() const {
    if (m_platform.stop != nullptr && m_platform.stop->Requested()) throw RunCancelled{};
}

int CVormliftApp::ExitCode() const {
    // Ranked in this order: a usage error beats a cancel, which beats any report. A cancel after a
    // warning, for example, gives kExitCancelled.
    if (m_bUsageError) return kExitUsage;
    if (m_bCancelled) return kExitCancelled;
    if (m_reporter.AnythingReported() || m_bInternalError) return kExitReported;
    return kExitSuccess;
}

void CVormliftApp::OpenLog(const std::string& jobFile) {
    if (m_settings.m_strLog.empty()) return;
    // A log that cannot be opened costs the run nothing: it goes on without one.
    m_reporter.SetLog(m_platform.process.OpenForAppending(m_settings.m_strLog));
    m_reporter.Note("Start: Vormlift " + ProgramVersion() + "; Befehlszeile: " + m_platform.process.CommandLine() +
                    "; JobFile: " + jobFile);
    // Set whenever /log was given, even if the file did not open, so the end note is still passed
    // to the reporter.
    m_bLogRequested = true;
}

void CVormliftApp::ShowInformation(const std::string& output, const std::string& boxText) {
    // The text goes to standard output when that works. A box shows only when the output cannot be
    // written and the run is not silent.
    if (m_platform.process.WriteOutput(output) || m_settings.m_bSilent) return;
    std::string lines;
    // The box text gets CRLF line ends and loses its trailing ones, so "Vormlift 1.0.0\n" becomes
    // "Vormlift 1.0.0".
    for (char c : boxText) lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    while (lines.size() >= 2 && lines.compare(lines.size() - 2, 2, "\r\n") == 0) lines.resize(lines.size() - 2);
    m_platform.desktop.ShowMessage(m_reporter.Caption(), lines, kStyleInformation);
}

void CVormliftApp::ApplyParameters() {
    ParamList params;
    if (m_cmdLine.GetIndicatedParams(&params)) {
        // Each record is checked against every name, so a repeated /runjob, /jobfile or /log keeps
        // the last one's argument.
        for (const auto& param : params) {
            if (IsNamed(*param, "/silent")) m_settings.m_bSilent = true;
            if (IsNamed(*param, "/runjob")) m_settings.m_strRunJob = param->m_strArgument;
            if (IsNamed(*param, "/jobfile")) m_settings.m_strJobFile = ResolvePath(param->m_strArgument);
            if (IsNamed(*param, "/log")) m_settings.m_strLog = ResolvePath(param->m_strArgument);
            if (IsNamed(*param, "/?") || IsNamed(*param, "/help")) m_settings.m_bUsage = true;
            if (IsNamed(*param, "/version")) m_settings.m_bVersion = true;
            // Arguments that nothing takes: the words before the first name, and after a switch.
            if (param->m_strParam.empty() || IsNamed(*param, "/silent") || IsNamed(*param, "/?") ||
                IsNamed(*param, "/help") || IsNamed(*param, "/version"))
                ApplyFreeWords(param->m_strArgument);
        }
    }
    DeleteLastToFirst(params);
    // Silence is set on the reporter only after every parameter has been read.
    m_reporter.SetSilent(m_settings.m_bSilent);
}

void CVormliftApp::ApplyFreeWords(const std::string& argument) {
    std::size_t start = 0;
    while (start < argument.size()) {
        // Splits at single blanks; an empty piece from two blanks in a row matches none of the
        // checks below.
        std::size_t end = argument.find(' ', start);
        if (end == std::string::npos) end = argument.size();
        const std::string word = argument.substr(start, end - start);
        start = end + 1;
        if (word == "-h" || word == "--help") {
            m_settings.m_bUsage = true;
        } else if (word == "--version") {
            m_settings.m_bVersion = true;
        } else if (!word.empty() && word.front() == '-' && m_settings.m_strUnknownSwitch.empty()) {
            m_settings.m_strUnknownSwitch = word;  // a switch of another program's kind, not an argument
        }
    }
}

int CVormliftApp::LoadJobFile(std::string path) {
    // A key beside the program makes every job file need its signature; nothing else does.
    SigningKey key;
    std::string refusal;
    const SigningKeyState keyState =
        ReadSigningKey(m_platform.files, m_strProgramDir + kSigningKeyName, key, refusal);
    // A refused key ends the load before the job file is read.
    if (keyState == SigningKeyState::kRefused) {
        ReportMessage(messages::JobFileSigningRefused(path, refusal), kStyleError, false);
        return -1;
    }
    const bool signedMode = keyState == SigningKeyState::kLoaded;
    // The loader gets the key only in signed mode and null otherwise.
    JobFileRecords loaded = JobFileLoader(m_platform.files, m_reporter).Load(path, signedMode ? &key : nullptr);
    switch (loaded.state) {
        case JobFileState::kMissing:
            // A Yes answer to the missing-file question offers the help document; either answer
            // returns -1.
            if (ReportMessage(messages::JobFileNotFound(), kStyleWarning | kStyleYesNo, false) == kAnswerYes)
                OfferHelpDocument();
            return -1;
        case JobFileState::kNotLoadable:
            return -1;
        case JobFileState::kLoaded:
            break;
    }
    if (signedMode && !AdmitSignedJobFile(path, key.id, loaded)) return -1;
    // The lists are appended to, never cleared.
    Append(m_arrConditions, loaded.conditions);
    Append(m_arrJobs, loaded.jobs);
    // Counts every job held, including those of any earlier load, since the lists are only ever
    // appended to.
    return static_cast<int>(m_arrJobs.size());
}

bool CVormliftApp::AdmitSignedJobFile(const std::string& path, const std::string& keyId,
                                      const JobFileRecords& records) {
    // Seconds since 1970, the unit that RefusalOfSignedRecords compares against.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    std::uint64_t sequence = 0;
    std::string refusal = RefusalOfSignedRecords(records, now, sequence);
    if (refusal.empty()) {
        std::uint64_t highest = 0;
        if (m_platform.journals == nullptr) {
            refusal = messages::SequenceStateUnavailable(std::string(), 0);
        } else {
            auto ledger = std::make_unique<SequenceLedger>(m_platform.files, *m_platform.journals, keyId);
            if (!ledger->Open(highest)) {
                refusal = messages::SequenceStateUnavailable(ledger->Location(), ledger->Error());
            } else if (sequence < highest) {
                refusal = messages::SequenceOlder(std::to_string(sequence), std::to_string(highest));
            } else {
                // The ledger is kept only for an admitted job file, so that RecordSignedSequence
                // can use it after the run.
                m_sequenceLedger = std::move(ledger);
                m_nSignedSequence = sequence;
            }
        }
    }
    if (refusal.empty()) return true;
    ReportMessage(messages::JobFileSigningRefused(path, refusal), kStyleError, false);
    return false;
}

void CVormliftApp::RecordSignedSequence() {
    if (!m_bRecordSequence) return;
    // Cleared before recording, so the sequence is recorded at most once.
    m_bRecordSequence = false;
    try {
        if (m_sequenceLedger->Record(m_nSignedSequence)) return;
        ReportMessage(messages::SequenceNotRecorded(m_sequenceLedger->Location(), m_sequenceLedger->Error()),
                      kStyleError, false);
    } catch (const std::exception& failure) {
        // This runs outside InitInstance's try block, so a failure here is caught and reported the
        // same way as in it.
        WriteInternalErrorRecord(m_platform.process, m_reporter.Caption(), failure.what());
        m_bInternalError = true;
    }
}

void CVormliftApp::OfferHelpDocument() {
    const HelpDocumentShown shown =
        ShowHelpDocument(m_platform.files, m_platform.process, m_platform.desktop, m_strProgramDir);
    // An empty path means no document could be provided; a path that did not open is named in the
    // warning.
    if (shown.path.empty()) {
        ReportMessage(messages::HelpDocumentUnavailable(), kStyleWarning, false);
    } else if (!shown.opened) {
        ReportMessage(messages::HelpDocumentNotOpened(shown.path), kStyleWarning, false);
    }
}

void CVormliftApp::EvaluateConditions() {
    ConditionEvaluator(m_versionInfo, m_reporter, m_strProgramDir).EvaluateConditions(m_arrConditions);
}

void CVormliftApp::RunSelectedJobs(const JobList& jobs) {
    for (const auto& job : jobs) {
        // Names must match exactly, case included, and an empty /runjob selects every job.
        if (!m_settings.m_strRunJob.empty() && m_settings.m_strRunJob != job->m_strName) continue;
        ThrowIfStopped();
        // A job whose source and target counts differ is skipped with a cancellable warning.
        if (job->m_arrSources.size() == job->m_arrTargets.size()) {
            RunJob(job.get());
        } else {
            ReportMessage(messages::JobObjectsMisdefined(job->m_strName), kStyleWarning, true);
        }
    }
}

void CVormliftApp::RunJob(CVormlift* job) {
    // Silent runs get no progress display: the plain reporter is used and no tracker is passed.
    if (m_settings.m_bSilent) {
        JobRunner(m_platform.files, m_platform.desktop, m_reporter, m_wndNotification, m_arrConditions,
                  m_strProgramDir, m_platform.journals, nullptr, m_platform.stop)
            .RunJob(*job);
        return;
    }
    // Not silent: a job that works on its objects for more than a second shows its progress.
    ProgressTracker progress(m_platform.desktop, SteadyProgressClock(), m_reporter.Caption());
    // The job reports through this wrapper, which is given both the run's reporter and the
    // tracker.
    ProgressAwareReporter reporter(m_reporter, progress);
    JobRunner(m_platform.files, m_platform.desktop, reporter, m_wndNotification, m_arrConditions, m_strProgramDir,
              m_platform.journals, &progress, m_platform.stop)
        .RunJob(*job);
}

std::string CVormliftApp::ResolvePath(std::string path) const {
    return ResolveRelativePath(std::move(path), m_strProgramDir);
}

int CVormliftApp::ReportMessage(std::string text, unsigned style, bool cancellable) {
    // Returns the reporter's answer, such as kAnswerYes to a yes/no question.
    return m_reporter.ReportMessage(text, style, cancellable);
}

}  // namespace vormlift
