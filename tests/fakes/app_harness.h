#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/vormlift_app.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_file_system.h"
#include "fakes/fake_notification_area.h"
#include "fakes/fake_process.h"
#include "fakes/fake_version_service.h"
#include "platform/path_style.h"

namespace vormlift::testing {

/// An application object on fakes and the file system `Files`, with its program in the fake's
/// root directory.
template <typename Files>
struct AppHarnessOn {
    AppHarnessOn() { app.m_strProgramDir = FakeFileSystem::P("") + kPathSeparator; }

    /// Appends a job named `name` to the application's list and returns it.
    CVormlift& AddJob(const std::string& name) {
        app.m_arrJobs.push_back(std::make_unique<CVormlift>());
        app.m_arrJobs.back()->m_strName = name;
        return *app.m_arrJobs.back();
    }

    CCondition& AddCondition(const std::string& name, int result) {
        app.m_arrConditions.push_back(std::make_unique<CCondition>());
        app.m_arrConditions.back()->m_strName = name;
        app.m_arrConditions.back()->m_nResult = result;
        return *app.m_arrConditions.back();
    }

    /// Runs `job`; true when a Cancel ended the run.
    bool Run(CVormlift& job) {
        try {
            app.RunJob(&job);
            return false;
        } catch (const RunCancelled&) {
            return true;
        }
    }

    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& shown : desktop.shown) texts.push_back(shown.text);
        return texts;
    }

    Files files;
    FakeDesktop desktop;
    FakeProcess process{FakeFileSystem::P("Vormlift.exe"), "\"Vormlift.exe\""};
    FakeNotificationArea notifications;
    FakeVersionService versions;
    CVormliftApp app{PlatformServices{files, desktop, process, notifications, versions}};
};

using AppHarness = AppHarnessOn<FakeFileSystem>;

}  // namespace vormlift::testing
