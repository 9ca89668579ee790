#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "conditions/condition_evaluation.h"
#include "conditions/file_version_info.h"
#include "exec/job_runner.h"
#include "exec/object_actions.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_file_system.h"
#include "fakes/fake_journal_store.h"
#include "fakes/fake_notification_area.h"
#include "fakes/fake_process.h"
#include "fakes/fake_version_service.h"
#include "jobfile/job_records.h"
#include "platform/path_style.h"
#include "report/message_reporter.h"
#include "tray/notification_wnd.h"

namespace vormlift::testing {

/// `files` when it is a fake, else `spare`: where a harness keeps its journals.
template <typename Files>
FakeFileSystem& FakeFilesOr(Files& files, FakeFileSystem& spare) {
    if constexpr (std::is_base_of_v<FakeFileSystem, Files>) {
        return files;
    } else {
        return spare;
    }
}

/// Runs `job` with `runner`; true when a Cancel ended the run.
inline bool RunJobUntilCancelled(JobRunner& runner, const CVormlift& job) {
    try {
        runner.RunJob(job);
        return false;
    } catch (const RunCancelled&) {
        return true;
    }
}

/// The subsystems of a run wired as the application wires them, on fakes and the file system
/// `Files`, with the program in the fake's root directory. The records are kept here.
template <typename Files>
struct AppHarnessOn {
    /// Appends a job named `name` to the records and returns it.
    CVormlift& AddJob(const std::string& name) {
        jobs.push_back(std::make_unique<CVormlift>());
        jobs.back()->m_strName = name;
        return *jobs.back();
    }

    CCondition& AddCondition(const std::string& name, int result) {
        conditions.push_back(std::make_unique<CCondition>());
        conditions.back()->m_strName = name;
        conditions.back()->m_nResult = result;
        return *conditions.back();
    }

    /// Runs `job`; true when a Cancel ended the run.
    bool Run(CVormlift& job) { return RunJobUntilCancelled(runner, job); }

    /// From now on the reporter keeps a support log.
    void KeepLog() { reporter.SetLog(process.OpenForAppending("support.log")); }

    /// The support log's records so far, each without its time: "LEVEL text".
    std::vector<std::string> LogRecords() {
        std::vector<std::string> records;
        const std::string& text = process.logs["support.log"];
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            records.push_back(line.substr(line.find(' ') + 1));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return records;
    }

    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& shown : desktop.shown) texts.push_back(shown.text);
        return texts;
    }

    Files files;
    FakeFileSystem spareJournalFiles;  // for a harness on another file system
    FakeJournalStore journals{FakeFilesOr(files, spareJournalFiles)};
    FakeDesktop desktop;
    FakeProcess process{FakeFileSystem::P("Vormlift.exe"), "\"Vormlift.exe\""};
    FakeNotificationArea notifications;
    FakeVersionService versions;
    std::string programDir = FakeFileSystem::P("") + kPathSeparator;
    MessageReporter reporter{process, desktop, "Vormlift"};
    CNotificationWnd notification{notifications};
    CFileVersionInfo versionInfo{versions};
    std::vector<std::unique_ptr<CVormlift>> jobs;
    std::vector<std::unique_ptr<CCondition>> conditions;
    ObjectActions actions{files, reporter};
    ConditionEvaluator evaluator{versionInfo, reporter, programDir};
    JobRunner runner{files, desktop, reporter, notification, conditions, programDir, &journals};
};

using AppHarness = AppHarnessOn<FakeFileSystem>;

}  // namespace vormlift::testing
