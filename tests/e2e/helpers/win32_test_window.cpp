// A top-level window with a given class and title that writes "ready" to a record file once it
// exists and "closed" when it is asked to close with WM_SYSCOMMAND / SC_CLOSE.
// Usage: win32_test_window CLASS TITLE RECORD
#include <windows.h>

#include <cstdio>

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
    if (argc != 4) return 2;
    g_record = argv[3];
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
    return 0;
}
