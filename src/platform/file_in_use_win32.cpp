#include <windows.h>
#include <restartmanager.h>

#include <type_traits>

#include "platform/file_in_use.h"
#include "platform/wide_text.h"

namespace vormlift {

namespace {

// The Restart Manager, loaded from the system folder only when a file is found in use: the
// folder being updated must not be able to supply a DLL of that name.
struct RestartManager {
    decltype(&RmStartSession) startSession = nullptr;
    decltype(&RmRegisterResources) registerResources = nullptr;
    decltype(&RmGetList) getList = nullptr;
    decltype(&RmEndSession) endSession = nullptr;

    static const RestartManager* Load() {
        static const RestartManager* loaded = []() -> const RestartManager* {
            const HMODULE library = LoadLibraryExW(L"rstrtmgr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
            if (library == nullptr) return nullptr;
            static RestartManager manager;
            const auto find = [&](auto& function, const char* name) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                    reinterpret_cast<void*>(GetProcAddress(library, name)));
                return function != nullptr;
            };
            const bool complete = find(manager.startSession, "RmStartSession") &&
                                  find(manager.registerResources, "RmRegisterResources") &&
                                  find(manager.getList, "RmGetList") && find(manager.endSession, "RmEndSession");
            return complete ? &manager : nullptr;
        }();
        return loaded;
    }
};

}  // namespace

bool IsFileInUseError(std::uint32_t code, const std::string& path) {
    switch (code) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
        case ERROR_DELETE_PENDING:
            return true;
        case ERROR_ACCESS_DENIED: {
            // A running program's file refuses to be replaced or deleted with access denied, and
            // so does one being deleted (whose attributes cannot even be read); a read-only file
            // or a directory is refused for good.
            const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                const DWORD why = GetLastError();
                return why == ERROR_ACCESS_DENIED || why == ERROR_DELETE_PENDING;
            }
            return (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
        }
        default:
            return false;
    }
}

std::vector<std::string> ProgramsUsingFile(const std::string& path) {
    std::vector<std::string> programs;
    const RestartManager* manager = RestartManager::Load();
    if (manager == nullptr) return programs;
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (manager->startSession(&session, 0, key) != ERROR_SUCCESS) return programs;
    const std::wstring wide = Widen(path);
    LPCWSTR files[] = {wide.c_str()};
    if (manager->registerResources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
        std::vector<RM_PROCESS_INFO> found;
        UINT needed = 0;
        DWORD result = ERROR_MORE_DATA;
        // The list may grow between the two calls: a few rounds at most.
        for (int round = 0; round < 3 && result == ERROR_MORE_DATA; ++round) {
            found.resize(needed);
            UINT count = needed;
            DWORD reasons = 0;
            result = manager->getList(session, &needed, &count, found.data(), &reasons);
            if (result == ERROR_SUCCESS) found.resize(count);
        }
        if (result == ERROR_SUCCESS) {
            for (const RM_PROCESS_INFO& program : found)
                programs.push_back(Narrow(program.strAppName) + " (" + std::to_string(program.Process.dwProcessId) +
                                   ")");
        }
    }
    manager->endSession(session);
    return programs;
}

}  // namespace vormlift
