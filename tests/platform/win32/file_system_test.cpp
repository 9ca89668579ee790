// What the Windows file system never opens or writes to, and the process ids its tests need.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/path_style.h"
#include "platform/platform_helpers.h"
#include "support/temp_dir.h"

namespace vormlift {

namespace testing {

std::uint32_t ThisProcessId() { return GetCurrentProcessId(); }

// Windows gives out process ids in steps of four from small numbers: no process has this one.
std::uint32_t EndedProcessId() { return 0x7FFFFFF0u; }

std::uint32_t OtherRunningProcessId() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && found == 0; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID != 0 && entry.th32ProcessID != GetCurrentProcessId()) found = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return found;
}

// Under Wine, Z: reaches the Unix root, where /dev/shm is a file system of its own.
std::string OtherFileSystemRoot() {
    const DWORD attributes = GetFileAttributesW(L"Z:\\dev\\shm");
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::string();
    return "Z:\\dev\\shm\\";
}

}  // namespace testing

namespace {

TEST(Win32FileSystem, DevicesAndPipesAreRefusedAtOnce) {
    testing::TempDir dir;
    const std::wstring pipeName = L"\\\\.\\pipe\\vormlift-test-" + std::to_wstring(GetCurrentProcessId());
    std::vector<HANDLE> instances;  // one for each open of the pipe
    for (int i = 0; i < 4; ++i) {
        instances.push_back(CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                             PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr));
        ASSERT_NE(instances.back(), INVALID_HANDLE_VALUE);
    }
    const std::string pipe(pipeName.begin(), pipeName.end());

    auto files = MakeFileSystem();
    // A device name names the device in any folder.
    for (const std::string& special : {std::string("NUL"), dir.Path() + "NUL", pipe}) {
        EXPECT_FALSE(files->OpenForReading(special)) << special;
        EXPECT_EQ(files->LastError(), kInvalidArgumentError) << special;
        EXPECT_FALSE(files->CopyOver(special, dir.Path() + "copy")) << special;
        EXPECT_EQ(files->LastError(), kInvalidArgumentError) << special;
    }
    // Nothing is written to a device either.
    EXPECT_FALSE(files->CreateOutputFile(dir.Path() + "NUL"));
    EXPECT_FALSE(files->WriteWholeFile(dir.Path() + "NUL", "x", 1));
    for (const HANDLE instance : instances) CloseHandle(instance);
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::u8path(dir.Path())));
}

}  // namespace
}  // namespace vormlift
