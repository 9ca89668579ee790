/*
 * Implements the desktop on Win32. Messages go through MessageBoxW, a window is closed by a posted
 * close command, files are opened through the shell and sleeping uses the system call; progress
 * windows come from OpenWin32ProgressWindow.
 */
#include <windows.h>
#include <shellapi.h>

#include "platform/desktop.h"
#include "platform/progress_window_win32.h"
#include "platform/wide_text.h"

namespace vormlift {

namespace {

class Win32Desktop : public Desktop {
public:
    int ShowMessage(const std::string& caption, const std::string& text, unsigned style) override {
        // The style bits and the returned answer pass through unchanged, as the enums use the
        // message box's own values.
        return MessageBoxW(nullptr, Widen(text).c_str(), Widen(caption).c_str(), style);
    }

    bool CloseApplicationWindow(const std::string& windowClass, const std::string& title) override {
        if (windowClass.empty() && title.empty()) return false;
        const std::wstring wideClass = Widen(windowClass);
        const std::wstring wideTitle = Widen(title);
        const HWND window = FindWindowW(windowClass.empty() ? nullptr : wideClass.c_str(),
                                        title.empty() ? nullptr : wideTitle.c_str());
        if (window == nullptr) return false;
        // Posted, not sent, so the call returns without waiting for the window to handle the
        // close.
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
    }

    bool OpenFile(const std::string& path) override {
        const HINSTANCE result = ShellExecuteW(nullptr, L"open", Widen(path).c_str(), nullptr, nullptr, SW_SHOW);
        // ShellExecuteW reports success with a value above 32.
        return reinterpret_cast<INT_PTR>(result) > 32;
    }

    void Sleep(unsigned milliseconds) override { ::Sleep(milliseconds); }

    std::unique_ptr<ProgressWindow> OpenProgressWindow(const std::string& caption) override {
        return OpenWin32ProgressWindow(caption);
    }
};

}  // namespace

std::unique_ptr<Desktop> MakeDesktop() { return std::make_unique<Win32Desktop>(); }

}  // namespace vormlift
