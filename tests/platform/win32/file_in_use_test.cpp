// Which Windows failures mean that another program holds a file, on real files.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_in_use.h"
#include "platform/file_system.h"
#include "platform/win32/restart_manager.h"
#include "platform/win32/wide_text.h"
#include "support/temp_dir.h"

namespace vormlift {
namespace {

using testing::TempDir;

// Holds a file open as a running application holds its own files: sharing nothing.
class HeldFile {
public:
    explicit HeldFile(const std::string& path)
        : m_handle(CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                               nullptr)) {}
    ~HeldFile() {
        if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool IsHeld() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

TEST(FileInUseWin32, CodesThatMeanAFileInUse) {
    TempDir dir;
    const std::string plain = dir.Write("plain.dll", "x");
    const std::string readOnly = dir.Write("readonly.dll", "x");
    ASSERT_TRUE(SetFileAttributesW(Widen(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string missing = dir.Path() + "missing.dll";
    struct Case {
        DWORD code;
        std::string path;
        bool inUse;
    } cases[] = {
        {ERROR_SHARING_VIOLATION, missing, true},
        {ERROR_LOCK_VIOLATION, plain, true},
        {ERROR_USER_MAPPED_FILE, plain, true},
        {ERROR_DELETE_PENDING, plain, true},
        {ERROR_ACCESS_DENIED, plain, true},  // a running program's own file
        {ERROR_ACCESS_DENIED, readOnly, false},
        {ERROR_ACCESS_DENIED, dir.Path(), false},  // a directory
        {ERROR_ACCESS_DENIED, missing, false},
        {ERROR_FILE_NOT_FOUND, plain, false},
        {ERROR_PATH_NOT_FOUND, plain, false},
        {ERROR_DISK_FULL, plain, false},
        {ERROR_WRITE_PROTECT, plain, false},
        {ERROR_INVALID_PARAMETER, plain, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsFileInUseError(c.code, c.path), c.inUse) << c.code << " " << c.path;
    SetFileAttributesW(Widen(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(FileInUseWin32, AHeldFileFailsEveryChangeWithACodeInUse) {
    TempDir dir;
    const std::string source = dir.Write("new.dll", "new");
    const std::string target = dir.Write("app.dll", "old");
    const std::unique_ptr<FileSystem> files = MakeFileSystem();
    HeldFile held(target);
    ASSERT_TRUE(held.IsHeld());
    EXPECT_FALSE(files->CopyOver(source, target));
    EXPECT_TRUE(IsFileInUseError(files->LastError(), target)) << files->LastError();
    EXPECT_FALSE(files->MoveOver(source, target));
    EXPECT_TRUE(IsFileInUseError(files->LastError(), target)) << files->LastError();
    EXPECT_FALSE(files->RemoveFile(target));
    EXPECT_TRUE(IsFileInUseError(files->LastError(), target)) << files->LastError();
    EXPECT_FALSE(files->WriteWholeFile(target, "new", 3));
    EXPECT_TRUE(IsFileInUseError(files->LastError(), target)) << files->LastError();
    EXPECT_EQ(dir.Read("new.dll"), "new");
}

// A commit that met a held file may be tried again once the file is let go: the retries of a
// file in use rely on it.
TEST(FileInUseWin32, ACommitThatMetAHeldFileSucceedsWhenTriedAgain) {
    TempDir dir;
    const std::string target = dir.Write("app.dll", "old");
    const std::unique_ptr<FileSystem> files = MakeFileSystem();
    auto out = files->CreateOutputFile(target);
    ASSERT_TRUE(out && out->Write("new", 3));
    {
        HeldFile held(target);
        ASSERT_TRUE(held.IsHeld());
        EXPECT_FALSE(out->Commit());
        EXPECT_TRUE(IsFileInUseError(out->Error(), target)) << out->Error();
    }
    EXPECT_TRUE(out->Commit());
    out.reset();
    EXPECT_EQ(dir.Read("app.dll"), "new");
    const auto entries = std::distance(std::filesystem::directory_iterator(std::filesystem::u8path(dir.Path())), {});
    EXPECT_EQ(entries, 1);  // no temporary name left beside it
}

// Wine's Restart Manager names no program: the real one is asked for a file held here, and
// what it answers is read from a fake that answers as Windows does.
TEST(FileInUseWin32, ProgramsHoldingAFileNamesNoneUnderWine) {
    TempDir dir;
    const std::string path = dir.Write("app.dll", "old");
    EXPECT_TRUE(ProgramsUsingFile(path).empty());
    HeldFile held(path);
    ASSERT_TRUE(held.IsHeld());
    const auto programs = ProgramsUsingFile(path);
    const bool underWine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    if (underWine) {
        EXPECT_TRUE(programs.empty());  // should Wine learn to answer, this test wants the check below
    } else {
        const std::string self = " (" + std::to_string(GetCurrentProcessId()) + ")";
        EXPECT_TRUE(std::any_of(programs.begin(), programs.end(),
                                [&](const std::string& program) { return program.find(self) != std::string::npos; }));
    }
}

// A Restart Manager that finds two programs holding the file, the second only on its second
// look, as a list that grows between two calls.
struct FakeRestartManager {
    static inline std::wstring registered;
    static inline int lists = 0;
    static inline bool ended = false;
    static inline DWORD startResult = ERROR_SUCCESS;

    static DWORD WINAPI Start(DWORD* session, DWORD, WCHAR key[]) {
        *session = 7;
        key[0] = L'k';
        return startResult;
    }
    static DWORD WINAPI Register(DWORD session, UINT count, LPCWSTR files[], UINT, RM_UNIQUE_PROCESS[], UINT,
                                 LPCWSTR[]) {
        if (session != 7 || count != 1) return ERROR_INVALID_PARAMETER;
        registered = files[0];
        return ERROR_SUCCESS;
    }
    static DWORD WINAPI List(DWORD session, UINT* needed, UINT* count, RM_PROCESS_INFO found[], LPDWORD reasons) {
        *reasons = 0;
        const UINT holders = ++lists == 1 ? 1 : 2;
        *needed = holders;
        if (*count < holders) return ERROR_MORE_DATA;
        const wchar_t* names[] = {L"Anwendung.exe", L"Prüfer"};
        for (UINT i = 0; i < holders; ++i) {
            found[i] = RM_PROCESS_INFO{};
            wcscpy(found[i].strAppName, names[i]);
            found[i].Process.dwProcessId = 100 + i;
        }
        *count = holders;
        return ERROR_SUCCESS;
    }
    static DWORD WINAPI End(DWORD session) {
        ended = session == 7;
        return ERROR_SUCCESS;
    }
    static win32::RestartManager Functions() { return {Start, Register, List, End}; }
};

TEST(FileInUseWin32, ProgramsHoldingAFileAreReadFromTheRestartManager) {
    EXPECT_EQ(win32::ProgramsHolding(FakeRestartManager::Functions(), "C:\\App\\app.dll"),
              (std::vector<std::string>{"Anwendung.exe (100)", "Prüfer (101)"}));
    EXPECT_EQ(FakeRestartManager::registered, L"C:\\App\\app.dll");
    EXPECT_EQ(FakeRestartManager::lists, 3);  // asked for the size, then twice as it grew
    EXPECT_TRUE(FakeRestartManager::ended);

    FakeRestartManager::ended = false;
    FakeRestartManager::startResult = ERROR_ACCESS_DENIED;  // no session: nothing to ask or end
    EXPECT_TRUE(win32::ProgramsHolding(FakeRestartManager::Functions(), "C:\\App\\app.dll").empty());
    EXPECT_FALSE(FakeRestartManager::ended);
}

}  // namespace
}  // namespace vormlift
