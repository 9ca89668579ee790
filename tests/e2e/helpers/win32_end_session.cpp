// Tells the program's session window that the session ends, as Windows does at logoff or
// shutdown. Usage: win32_end_session RECORD
// Writes what the window answered to WM_QUERYENDSESSION ("allowed" or "refused") to RECORD,
// then sends WM_ENDSESSION, which returns only once the program has finished its run.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    const HWND window = FindWindowW(L"VormliftSessionWatch", nullptr);
    if (window == nullptr) return 3;
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000, &answer)) return 4;
    if (FILE* file = _wfopen(argv[1], L"w")) {
        std::fprintf(file, "%s\n", answer != 0 ? "allowed" : "refused");
        std::fclose(file);
    }
    // The session ends all the same, as when the user forces it.
    SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 120000, &answer);
    return 0;
}
