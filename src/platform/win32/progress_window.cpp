// The progress window on Windows: a small window with the common controls' progress bar,
// owned by a thread of its own, so that painting never slows the work and "Abbrechen" is
// answered at once, also while a message box is shown.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/win32/progress_window.h"
#include "platform/win32/wide_text.h"

namespace vormlift {

namespace {

const wchar_t kProgressClass[] = L"VormliftProgress";
constexpr UINT kUpdateMessage = WM_APP + 1;
constexpr UINT kCloseMessage = WM_APP + 2;
constexpr WORD kProgramIconResource = 130;
constexpr int kClientWidth = 480;
constexpr int kClientHeight = 170;
constexpr int kMargin = 12;
constexpr int kLineHeight = 20;
constexpr int kBarRange = 1000;

class Win32ProgressWindow : public ProgressWindow {
public:
    explicit Win32ProgressWindow(const std::string& caption) : m_caption(Widen(caption)) {
        m_thread = std::thread(&Win32ProgressWindow::Run, this);
    }

    ~Win32ProgressWindow() override {
        HWND window;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closing = true;
            window = m_window;
        }
        if (window != nullptr) PostMessageW(window, kCloseMessage, 0, 0);
        m_thread.join();
    }

    void Show(const ProgressState& state) override {
        HWND window;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_state = state;
            window = m_window;
        }
        // Until the window exists, it takes the latest state when it is made.
        if (window != nullptr) PostMessageW(window, kUpdateMessage, 0, 0);
    }

    bool CancelRequested() override { return m_cancelled.load(); }

private:
    // The window's thread: makes the window, runs its messages until it is destroyed.
    void Run() {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &Win32ProgressWindow::WindowProcedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.hIcon = static_cast<HICON>(
            LoadImageW(instance, MAKEINTRESOURCEW(kProgramIconResource), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
        windowClass.lpszClassName = kProgressClass;
        if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;

        const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
        RECT frame{0, 0, kClientWidth, kClientHeight};
        AdjustWindowRectEx(&frame, style, FALSE, 0);
        const int width = frame.right - frame.left;
        const int height = frame.bottom - frame.top;
        const HWND window = CreateWindowExW(0, kProgressClass, m_caption.c_str(), style,
                                            (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                                            (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr,
                                            nullptr, instance, this);
        if (window == nullptr) return;
        MakeControls(window, instance);
        Update();
        ShowWindow(window, SW_SHOWNORMAL);
        bool closing;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_window = window;
            closing = m_closing;
        }
        if (closing) DestroyWindow(window);

        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            // Tab, Escape (as "Abbrechen") and the button's keys, as in a dialog.
            if (IsDialogMessageW(window, &message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (m_font != nullptr) DeleteObject(m_font);
    }

    void MakeControls(HWND window, HINSTANCE instance) {
        NONCLIENTMETRICSW metrics = {};
        metrics.cbSize = sizeof metrics;
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
            m_font = CreateFontIndirectW(&metrics.lfMessageFont);
        const auto make = [&](const wchar_t* windowClass, const wchar_t* text, DWORD style, int x, int y, int w,
                              int h, int id) {
            const HWND control =
                CreateWindowExW(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, window,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
            if (m_font != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
            return control;
        };
        const int lineWidth = kClientWidth - 2 * kMargin;
        const DWORD label = SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS;
        m_job = make(L"STATIC", L"", label, kMargin, kMargin, lineWidth, kLineHeight, -1);
        m_object = make(L"STATIC", L"", label, kMargin, kMargin + kLineHeight, lineWidth, kLineHeight, -1);
        m_file = make(L"STATIC", L"", label, kMargin, kMargin + 2 * kLineHeight, lineWidth, kLineHeight, -1);
        m_bar = make(PROGRESS_CLASSW, L"", PBS_SMOOTH, kMargin, kMargin + 3 * kLineHeight + 6, lineWidth - 60, 18, -1);
        SendMessageW(m_bar, PBM_SETRANGE32, 0, kBarRange);
        m_percent = make(L"STATIC", L"", SS_RIGHT | SS_NOPREFIX, kClientWidth - kMargin - 52,
                         kMargin + 3 * kLineHeight + 7, 52, kLineHeight, -1);
        m_button = make(L"BUTTON", L"Abbrechen", BS_PUSHBUTTON | WS_TABSTOP, kClientWidth - kMargin - 100,
                        kClientHeight - kMargin - 28, 100, 28, IDCANCEL);
    }

    // Shows the latest state; on the window's thread.
    void Update() {
        ProgressState state;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            state = m_state;
        }
        SetWindowTextW(m_job, Widen("Job: " + state.job).c_str());
        SetWindowTextW(m_object, Widen("Objekt: " + state.object).c_str());
        SetWindowTextW(m_file, Widen("Datei: " + state.file).c_str());
        std::wstring percent;
        int position = 0;
        if (state.total > 0) {
            const std::uint64_t done = std::min(state.done, state.total);
            position = static_cast<int>(done * kBarRange / state.total);
            percent = std::to_wstring(done * 100 / state.total) + L" %";
        }
        SendMessageW(m_bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
        SetWindowTextW(m_percent, percent.c_str());
    }

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32ProgressWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        switch (message) {
            case WM_COMMAND:
                if (LOWORD(wParam) == IDCANCEL && self != nullptr) {
                    self->m_cancelled = true;
                    EnableWindow(self->m_button, FALSE);  // taken: the run ends at the next file
                }
                return 0;
            case WM_CLOSE:
                // The close button asks to stop as "Abbrechen" does; the window stays until then.
                SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
                return 0;
            case kUpdateMessage:
                if (self != nullptr) self->Update();
                return 0;
            case kCloseMessage:
                DestroyWindow(window);
                return 0;
            case WM_DESTROY:
                PostQuitMessage(0);
                return 0;
            default:
                return DefWindowProcW(window, message, wParam, lParam);
        }
    }

    const std::wstring m_caption;
    std::thread m_thread;
    std::mutex m_mutex;
    ProgressState m_state;     // guarded by m_mutex
    HWND m_window = nullptr;   // guarded by m_mutex; set once the window exists
    bool m_closing = false;    // guarded by m_mutex
    std::atomic<bool> m_cancelled{false};
    HFONT m_font = nullptr;
    HWND m_job = nullptr;
    HWND m_object = nullptr;
    HWND m_file = nullptr;
    HWND m_bar = nullptr;
    HWND m_percent = nullptr;
    HWND m_button = nullptr;
};

}  // namespace

std::unique_ptr<ProgressWindow> OpenWin32ProgressWindow(const std::string& caption) {
    try {
        return std::make_unique<Win32ProgressWindow>(caption);
    } catch (const std::system_error&) {
        return nullptr;  // no thread for it: the work goes on without a window
    }
}

}  // namespace vormlift
