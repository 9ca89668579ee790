#include <windows.h>

#include <type_traits>

#include "platform/file_in_use.h"
#include "platform/win32/restart_manager.h"
#include "platform/win32/wide_text.h"

namespace vormlift {

namespace win32 {

// Loaded only when a file is found in use, and from the system folder only: the folder being
// updated must not be able to supply a DLL of that name.
const RestartManager* SystemRestartManager() {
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

std::vector<std::string> ProgramsHolding(const RestartManager& manager, const std::string& path) {
    std::vector<std::string> programs;
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (manager.startSession(&session, 0, key) != ERROR_SUCCESS) return programs;
    const std::wstring wide = Widen(path);
    LPCWSTR files[] = {wide.c_str()};
    if (manager.registerResources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
        std::vector<RM_PROCESS_INFO> found;
        UINT needed = 0;
        DWORD result = ERROR_MORE_DATA;
        // The list may grow between two calls: a few rounds at most.
        for (int round = 0; round < 3 && result == ERROR_MORE_DATA; ++round) {
            found.resize(needed);
            UINT count = needed;
            DWORD reasons = 0;
            result = manager.getList(session, &needed, &count, found.empty() ? nullptr : found.data(), &reasons);
            if (result == ERROR_SUCCESS) found.resize(count);
        }
        if (result == ERROR_SUCCESS) {
            for (const RM_PROCESS_INFO& program : found) {
                programs.push_back(Narrow(program.strAppName) + " (" +
                                   std::to_string(program.Process.dwProcessId) + ")");
            }
        }
    }
    manager.endSession(session);
    return programs;
}

}  // namespace win32

bool IsFileInUseError(std::uint32_t code, const std::string& path) {
    switch (code) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
        case ERROR_DELETE_PENDING:
            return true;
        case ERROR_ACCESS_DENIED: {
            // Replacing or deleting a file that is held open, a running program's file among
            // them, is refused with access denied, and so is touching one being deleted (whose
            // attributes cannot even be read); a read-only file or a directory is refused for good.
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
    const win32::RestartManager* manager = win32::SystemRestartManager();
    return manager != nullptr ? win32::ProgramsHolding(*manager, path) : std::vector<std::string>();
}

}  // namespace vormlift
