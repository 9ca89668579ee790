#pragma once

// Naming the programs that hold a file open, through the Restart Manager.
#include <windows.h>
#include <restartmanager.h>

#include <string>
#include <vector>

namespace vormlift::win32 {

/// The Restart Manager's functions: the system's, or a test's.
struct RestartManager {
    decltype(&RmStartSession) startSession = nullptr;
    decltype(&RmRegisterResources) registerResources = nullptr;
    decltype(&RmGetList) getList = nullptr;
    decltype(&RmEndSession) endSession = nullptr;
};

/// The system's Restart Manager, loaded from the system folder on first use; null where the
/// system has none.
const RestartManager* SystemRestartManager();

/// The programs that `manager` says hold `path`, each as "name (process id)"; empty when it
/// names none or fails.
std::vector<std::string> ProgramsHolding(const RestartManager& manager, const std::string& path);

}  // namespace vormlift::win32
