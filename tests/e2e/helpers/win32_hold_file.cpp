// Holds a file open without sharing it, as a running application holds its own files.
// Usage: win32_hold_file FILE RELEASE RECORD
// Writes "ready" to RECORD once the file is held, lets go of it once the file RELEASE exists
// (or after two minutes, so that a failed test leaves no holder behind) and then writes
// "released".
#include <windows.h>

#include <cstdio>

namespace {
void Record(const wchar_t* path, const char* what) {
    if (FILE* file = _wfopen(path, L"a")) {
        std::fprintf(file, "%s\n", what);
        std::fclose(file);
    }
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    const HANDLE held = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 3;
    Record(argv[3], "ready");
    const ULONGLONG end = GetTickCount64() + 120000;
    while (GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES && GetTickCount64() < end) Sleep(10);
    CloseHandle(held);
    Record(argv[3], "released");
    return 0;
}
