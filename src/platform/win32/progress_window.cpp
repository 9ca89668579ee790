// The progress window on Windows: a small window with the common controls' progress bar,
// owned by a thread of its own, so that painting never slows the work and "Abbrechen" is
// answered at once, also while a message box is shown. It is laid out for the DPI of its
// monitor, in the system's message font, and again when it moves to a monitor of another DPI.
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
constexpr UINT kDpiChangedMessage = 0x02E0;  // WM_DPICHANGED, newer than the headers' Windows 7
constexpr WORD kProgramIconResource = 130;
constexpr UINT kBaseDpi = 96;
// Sizes at 96 DPI; text heights come from the font.
constexpr int kClientWidth = 480;
constexpr int kMargin = 12;
constexpr int kLineGap = 4;
constexpr int kBarHeight = 18;
constexpr int kGap = 10;
constexpr int kButtonWidth = 100;
constexpr int kButtonPadding = 24;
constexpr int kBarRange = static_cast<int>(ProgressState::kShareScale);
const DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

int Scale(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), static_cast<int>(kBaseDpi)); }

// The DPI functions of Windows 10, looked up: older systems lay out at the system's DPI.
struct DpiFunctions {
    UINT(WINAPI* dpiForWindow)(HWND) = nullptr;
    BOOL(WINAPI* parametersForDpi)(UINT, UINT, PVOID, UINT, UINT) = nullptr;
    BOOL(WINAPI* adjustForDpi)(LPRECT, DWORD, BOOL, DWORD, UINT) = nullptr;

    static const DpiFunctions& Get() {
        static const DpiFunctions functions = [] {
            DpiFunctions f;
            if (const HMODULE user = GetModuleHandleW(L"user32.dll")) {
                f.dpiForWindow = reinterpret_cast<decltype(f.dpiForWindow)>(
                    reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForWindow")));
                f.parametersForDpi = reinterpret_cast<decltype(f.parametersForDpi)>(
                    reinterpret_cast<void*>(GetProcAddress(user, "SystemParametersInfoForDpi")));
                f.adjustForDpi = reinterpret_cast<decltype(f.adjustForDpi)>(
                    reinterpret_cast<void*>(GetProcAddress(user, "AdjustWindowRectExForDpi")));
            }
            return f;
        }();
        return functions;
    }
};

UINT SystemDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

UINT DpiOf(HWND window) {
    const DpiFunctions& dpi = DpiFunctions::Get();
    const UINT found = dpi.dpiForWindow != nullptr ? dpi.dpiForWindow(window) : 0;
    return found != 0 ? found : SystemDpi();
}

// The system's message font at `dpi`.
HFONT MessageFont(UINT dpi) {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    const DpiFunctions& functions = DpiFunctions::Get();
    if (functions.parametersForDpi != nullptr &&
        functions.parametersForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        return CreateFontIndirectW(&metrics.lfMessageFont);
    }
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return nullptr;
    // Given at the system's DPI.
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi),
                                            static_cast<int>(SystemDpi()));
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

// The frame around a client area of `width` by `height` at `dpi`.
SIZE FrameSize(int width, int height, UINT dpi) {
    RECT frame{0, 0, width, height};
    const DpiFunctions& functions = DpiFunctions::Get();
    if (functions.adjustForDpi == nullptr || !functions.adjustForDpi(&frame, kWindowStyle, FALSE, 0, dpi))
        AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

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

        // Made first and sized after: its DPI is known only once it exists.
        const HWND window = CreateWindowExW(0, kProgressClass, m_caption.c_str(), kWindowStyle, CW_USEDEFAULT,
                                            CW_USEDEFAULT, kClientWidth, kClientWidth / 3, nullptr, nullptr,
                                            instance, this);
        if (window == nullptr) return;
        MakeControls(window, instance);
        const UINT dpi = DpiOf(window);
        const SIZE frame = LayOut(window, dpi);
        // Centred in the work area of its monitor.
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor)) area = monitor.rcWork;
        SetWindowPos(window, nullptr, area.left + (area.right - area.left - frame.cx) / 2,
                     area.top + (area.bottom - area.top - frame.cy) / 2, frame.cx, frame.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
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
        const auto make = [&](const wchar_t* windowClass, const wchar_t* text, DWORD style, int id) {
            return CreateWindowExW(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        };
        const DWORD label = SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS;
        m_job = make(L"STATIC", L"", label, -1);
        m_object = make(L"STATIC", L"", label, -1);
        m_file = make(L"STATIC", L"", label, -1);
        m_bar = make(PROGRESS_CLASSW, L"", PBS_SMOOTH, -1);
        SendMessageW(m_bar, PBM_SETRANGE32, 0, kBarRange);
        m_percent = make(L"STATIC", L"", SS_RIGHT | SS_NOPREFIX, -1);
        m_button = make(L"BUTTON", L"Abbrechen", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL);
    }

    // Sizes the controls for `dpi` in the message font at that DPI, rows as high as the font's
    // lines; returns the window's outer size.
    SIZE LayOut(HWND window, UINT dpi) {
        const HFONT font = MessageFont(dpi);
        for (HWND control : {m_job, m_object, m_file, m_percent, m_button})
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (m_font != nullptr) DeleteObject(m_font);
        m_font = font;

        TEXTMETRICW metrics = {};
        SIZE percent{Scale(40, dpi), Scale(16, dpi)};
        SIZE button{Scale(60, dpi), Scale(16, dpi)};
        if (const HDC dc = GetDC(window)) {
            const HGDIOBJ before = font != nullptr ? SelectObject(dc, font) : nullptr;
            GetTextMetricsW(dc, &metrics);
            GetTextExtentPoint32W(dc, L"100 %", 5, &percent);
            GetTextExtentPoint32W(dc, L"Abbrechen", 9, &button);
            if (before != nullptr) SelectObject(dc, before);
            ReleaseDC(window, dc);
        }
        const int textHeight = std::max<int>(metrics.tmHeight + metrics.tmExternalLeading, percent.cy);
        const int margin = Scale(kMargin, dpi);
        const int width = Scale(kClientWidth, dpi);
        const int lineWidth = width - 2 * margin;
        const int row = textHeight + Scale(kLineGap, dpi);
        int y = margin;
        for (HWND line : {m_job, m_object, m_file}) {
            MoveWindow(line, margin, y, lineWidth, textHeight, FALSE);
            y += row;
        }
        y += Scale(kGap, dpi) / 2;
        const int percentWidth = static_cast<int>(percent.cx) + Scale(4, dpi);
        const int barHeight = std::max(Scale(kBarHeight, dpi), textHeight);
        MoveWindow(m_bar, margin, y, lineWidth - percentWidth - Scale(8, dpi), barHeight, FALSE);
        MoveWindow(m_percent, width - margin - percentWidth, y + (barHeight - textHeight) / 2, percentWidth,
                   textHeight, FALSE);
        y += barHeight + Scale(kGap, dpi);
        const int buttonWidth = std::max<int>(Scale(kButtonWidth, dpi), button.cx + Scale(kButtonPadding, dpi));
        const int buttonHeight = textHeight + Scale(12, dpi);
        MoveWindow(m_button, width - margin - buttonWidth, y, buttonWidth, buttonHeight, FALSE);
        const int height = y + buttonHeight + margin;
        InvalidateRect(window, nullptr, TRUE);
        return FrameSize(width, height, dpi);
    }

    // Shows the latest state; on the window's thread.
    void Update() {
        ProgressState state;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            state = m_state;
        }
        SetWindowTextW(m_job, Widen("Job: " + state.job).c_str());
        SetWindowTextW(m_object, Widen(ObjectLine(state)).c_str());
        SetWindowTextW(m_file, Widen(DetailLine(state)).c_str());
        // The bar is the whole job's.
        const unsigned share = std::min(state.share, ProgressState::kShareScale);
        SendMessageW(m_bar, PBM_SETPOS, static_cast<WPARAM>(share), 0);
        SetWindowTextW(m_percent, Widen(SharePercent(state)).c_str());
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
            case kDpiChangedMessage:
                // Moved to a monitor of another DPI: laid out anew where the system suggests.
                if (self != nullptr) {
                    const SIZE frame = self->LayOut(window, HIWORD(wParam));
                    const auto* suggested = reinterpret_cast<const RECT*>(lParam);
                    SetWindowPos(window, nullptr, suggested->left, suggested->top, frame.cx, frame.cy,
                                 SWP_NOZORDER | SWP_NOACTIVATE);
                }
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
