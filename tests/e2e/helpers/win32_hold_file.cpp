// Holds a file open without sharing it, as a running application holds its own files.
// Usage: win32_hold_file FILE MILLISECONDS RECORD
// Writes "ready" to RECORD once the file is held, lets go of it after MILLISECONDS and then
// writes "released".
#include <windows.h>

#include <cstdio>
#include <cwchar>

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
    Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    CloseHandle(held);
    Record(argv[3], "released");
    return 0;
}
