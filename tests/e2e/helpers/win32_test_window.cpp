// A top-level window with a given class and title that writes "ready" to a record file once it
// exists and "closed" when it is asked to close with WM_SYSCOMMAND / SC_CLOSE.
// Usage: win32_test_window CLASS TITLE RECORD [EXIT_DELAY_MS HELD_FILE]
// With EXIT_DELAY_MS the window goes at once but the process takes that long to end after the
// close request, holding HELD_FILE open without sharing it until then, and writes "exited" as
// its last act.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

const wchar_t* g_record = nullptr;

void Record(const char* what) {
    if (FILE* file = _wfopen(g_record, L"a")) {
        std::fprintf(file, "%s\n", what);
        std::fclose(file);
    }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        Record("closed");
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4 && argc != 6) return 2;
    g_record = argv[3];
    const DWORD exitDelay = argc == 6 ? static_cast<DWORD>(std::wcstoul(argv[4], nullptr, 10)) : 0;
    HANDLE held = INVALID_HANDLE_VALUE;
    if (argc == 6) {
        held = CreateFileW(argv[5], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (held == INVALID_HANDLE_VALUE) return 5;
    }
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = argv[1];
    if (!RegisterClassW(&windowClass)) return 3;
    HWND window = CreateWindowW(argv[1], argv[2], WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
    if (window == nullptr) return 4;
    ShowWindow(window, SW_SHOW);
    Record("ready");
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (exitDelay > 0) {
        Sleep(exitDelay);
        Record("exited");
        CloseHandle(held);
    }
    return 0;
}
