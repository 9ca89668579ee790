// The console control events and the end of the session as a Cancel. A hidden top-level window
// on a thread of its own hears WM_QUERYENDSESSION and WM_ENDSESSION (a message-only window
// would not), whatever the run's own thread is doing; while a job that rolls back runs, it
// holds the end of the session back with a reason.
#include <windows.h>

#include <atomic>
#include <thread>

#include "platform/stop_request.h"

namespace vormlift {

namespace {

const wchar_t kSessionWatchClass[] = L"VormliftSessionWatch";
const wchar_t kHoldReason[] =
    L"Vormlift bricht ein Update ab und stellt den vorherigen Stand der Anwendung wieder her. "
    L"Bitte warten Sie, bis das abgeschlossen ist.";
constexpr UINT kHoldMessage = WM_APP + 1;  // wParam: 1 hold the session end back, 0 let it go

std::atomic<bool> g_requested{false};
std::atomic<int> g_holds{0};
// Made once and never closed: a handler may still be waiting on them as the process ends.
HANDLE g_stopEvent = nullptr;  // set once a stop was asked for
HANDLE g_doneEvent = nullptr;  // set once the run is over and the process may end

// True when this request was the first.
bool Request() {
    const bool first = !g_requested.exchange(true);
    SetEvent(g_stopEvent);
    return first;
}

BOOL WINAPI OnConsoleControl(DWORD event) {
    const bool first = Request();
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            // Asked again while nothing must be finished: the system's own handler ends the process.
            return first || g_holds.load() > 0 ? TRUE : FALSE;
        default:
            // Close, logoff, shutdown: the process is ended as soon as this returns (or after the
            // system's grace time): the run is given until then to finish its rollback.
            WaitForSingleObject(g_doneEvent, INFINITE);
            return TRUE;
    }
}

LRESULT CALLBACK SessionWatchProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_QUERYENDSESSION:
            Request();
            // Refused while a rollback job runs: the reason given at the hold is shown meanwhile.
            return g_holds.load() > 0 ? FALSE : TRUE;
        case WM_ENDSESSION:
            if (wParam != FALSE) {
                // The session ends whatever was answered: the process goes once this returns.
                Request();
                WaitForSingleObject(g_doneEvent, INFINITE);
            }
            return 0;
        case kHoldMessage:
            if (wParam != 0) {
                ShutdownBlockReasonCreate(window, kHoldReason);
            } else {
                ShutdownBlockReasonDestroy(window);
            }
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

class Win32StopRequest : public StopRequest {
public:
    Win32StopRequest() {
        if (g_stopEvent == nullptr) g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (g_doneEvent == nullptr) g_doneEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // A process started in a new process group ignores Ctrl+C until told otherwise.
        SetConsoleCtrlHandler(nullptr, FALSE);
        SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
        const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_thread = std::thread(&Win32StopRequest::Run, this, ready);
        if (ready != nullptr) {
            WaitForSingleObject(ready, INFINITE);
            CloseHandle(ready);
        }
    }

    ~Win32StopRequest() override {
        SetEvent(g_doneEvent);
        const HWND window = m_window.load();
        if (window != nullptr) PostMessageW(window, WM_CLOSE, 0, 0);
        m_thread.join();
        SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
    }

    bool Requested() const override { return g_requested.load(); }

    bool Wait(unsigned milliseconds) override {
        if (Requested()) return false;
        if (g_stopEvent == nullptr) {
            Sleep(milliseconds);
            return !Requested();
        }
        return WaitForSingleObject(g_stopEvent, milliseconds) == WAIT_TIMEOUT;
    }

    void Hold(bool hold) override {
        const int holds = g_holds += hold ? 1 : -1;
        const HWND window = m_window.load();
        // Only the window's own thread may set its reason.
        if (window != nullptr && holds == (hold ? 1 : 0)) PostMessageW(window, kHoldMessage, hold ? 1 : 0, 0);
    }

private:
    void Run(HANDLE ready) {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &SessionWatchProcedure;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kSessionWatchClass;
        HWND window = nullptr;
        if (RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) {
            window = CreateWindowExW(0, kSessionWatchClass, L"Vormlift", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                     instance, nullptr);
        }
        m_window = window;
        if (ready != nullptr) SetEvent(ready);
        if (window == nullptr) return;
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (message.message == WM_CLOSE && message.hwnd == window) {
                DestroyWindow(window);
                break;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    std::thread m_thread;
    std::atomic<HWND> m_window{nullptr};
};

}  // namespace

std::unique_ptr<StopRequest> MakeStopRequest() { return std::make_unique<Win32StopRequest>(); }

}  // namespace vormlift
