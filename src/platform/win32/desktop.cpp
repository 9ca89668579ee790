/*
 * Puts the platform's desktop actions behind the Desktop interface: message boxes, closing another
 * application's window, opening files through the shell, sleeping and progress windows.
 * CloseApplicationWindow finds a window by class and title, opens its process for waiting where it
 * can, and posts a close request. The returned Win32ClosingWindow owns that process handle and
 * lets the caller wait until the process ends or the window disappears.
 */
#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "platform/desktop.h"
#include "platform/win32/progress_window.h"
#include "platform/win32/wide_text.h"

namespace vormlift {

namespace {

// A window asked to close, with its process when that could be opened for waiting.
class Win32ClosingWindow : public ClosingWindow {
public:
    Win32ClosingWindow(HWND window, HANDLE process) : m_window(window), m_process(process) {}
    ~Win32ClosingWindow() override {
        // The process handle is owned here and closed once, and the class cannot be copied, so it
        // is never closed twice.
        if (m_process != nullptr) CloseHandle(m_process);
    }
    Win32ClosingWindow(const Win32ClosingWindow&) = delete;
    Win32ClosingWindow& operator=(const Win32ClosingWindow&) = delete;

    bool WaitUntilGone(unsigned milliseconds) override {
        // True only if the process ends within the time; a timeout or a failed wait gives false.
        if (m_process != nullptr) return WaitForSingleObject(m_process, milliseconds) == WAIT_OBJECT_0;
        // Another user's process, or this one: until the window is gone.
        const ULONGLONG end = GetTickCount64() + milliseconds;
        for (;;) {
            if (!IsWindow(m_window)) return true;
            const ULONGLONG now = GetTickCount64();
            if (now >= end) return false;
            ::Sleep(static_cast<DWORD>(std::min<ULONGLONG>(end - now, kPollMilliseconds)));
        }
    }

private:
    static constexpr ULONGLONG kPollMilliseconds = 50;
    HWND m_window;
    HANDLE m_process;
};

class Win32Desktop : public Desktop {
public:
    int ShowMessage(const std::string& caption, const std::string& text, unsigned style) override {
        return MessageBoxW(nullptr, Widen(text).c_str(), Widen(caption).c_str(), style);
    }

    std::unique_ptr<ClosingWindow> CloseApplicationWindow(const std::string& windowClass,
                                                          const std::string& title) override {
        // With neither class nor title, FindWindowW would match any top-level window, so nothing
        // is returned instead.
        if (windowClass.empty() && title.empty()) return nullptr;
        const std::wstring wideClass = Widen(windowClass);
        const std::wstring wideTitle = Widen(title);
        const HWND window = FindWindowW(windowClass.empty() ? nullptr : wideClass.c_str(),
                                        title.empty() ? nullptr : wideTitle.c_str());
        if (window == nullptr) return nullptr;
        // The process is opened before the request, while it surely still runs.
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        const HANDLE process =
            processId != 0 && processId != GetCurrentProcessId() ? OpenProcess(SYNCHRONIZE, FALSE, processId) : nullptr;
        // The request is only posted, so the window may still be there when this call returns.
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return std::make_unique<Win32ClosingWindow>(window, process);
    }

    bool OpenFile(const std::string& path, const std::string& arguments, std::uint32_t& error) override {
        const std::wstring file = Widen(path);
        const std::wstring parameters = Widen(arguments);
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        // The failure is reported by the caller, not in a box of the shell's; and the start is
        // requested before the call returns.
        info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
        info.lpVerb = L"open";
        info.lpFile = file.c_str();
        // With no arguments, lpParameters is left null rather than set to an empty string.
        info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
        info.nShow = SW_SHOW;
        if (ShellExecuteExW(&info)) return true;
        error = GetLastError();
        // A failure that reports code zero still gives the caller a nonzero error to report.
        if (error == 0) error = ERROR_GEN_FAILURE;
        return false;
    }

    void Sleep(unsigned milliseconds) override { ::Sleep(milliseconds); }

    std::unique_ptr<ProgressWindow> OpenProgressWindow(const std::string& caption) override {
        return OpenWin32ProgressWindow(caption);
    }
};

}  // namespace

std::unique_ptr<Desktop> MakeDesktop() { return std::make_unique<Win32Desktop>(); }

}  // namespace vormlift
