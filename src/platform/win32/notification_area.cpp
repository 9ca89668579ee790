/*
 * Puts the program's icon in the Windows notification area and shows balloons on it through a
 * replaceable shell call. CreateOwner makes a hidden window once. Every record built afterwards
 * names that window together with the caller's id, so AddIcon, ShowBalloon and RemoveIcon reach
 * the same icon when given the same id. Records are sized for the running system, and text fields
 * are cut to fit. MakeNotificationArea passes the real Shell_NotifyIconW, while tests can pass
 * their own function.
 */
#include <windows.h>
#include <shellapi.h>
#include <versionhelpers.h>

#include <algorithm>

#include "platform/win32/notification_area.h"
#include "platform/win32/wide_text.h"

namespace vormlift {

const wchar_t kNotificationOwnerClass[] = L"VormliftNotificationOwner";

namespace {

// Resource id of the program's icon in this executable, loaded by AddIcon.
constexpr WORD kProgramIconResource = 130;
// Width and height in pixels asked of LoadImageW for the tray icon.
constexpr int kTrayIconSize = 16;

// A plain window that is never shown; it exists only to own the icon.
class HiddenWindow {
public:
    HiddenWindow() = default;
    // Destroys the window only when Create made one.
    ~HiddenWindow() {
        if (m_handle != nullptr) DestroyWindow(m_handle);
    }
    HiddenWindow(const HiddenWindow&) = delete;
    HiddenWindow& operator=(const HiddenWindow&) = delete;

    bool Create() {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        // DefWindowProcW handles every message sent to the window, including the icon's callback
        // message.
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kNotificationOwnerClass;
        // The class stays registered for the life of the process; a second owner reuses it.
        if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
        // Zero size and WS_POPUP without WS_VISIBLE mean the window is never drawn.
        m_handle = CreateWindowExW(0, kNotificationOwnerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                                   nullptr);
        return m_handle != nullptr;
    }

    HWND Handle() const { return m_handle; }

private:
    HWND m_handle = nullptr;
};

// The shell of Windows XP and older rejects the record with the balloon icon at its end.
DWORD RecordSize() {
    // Static, so the version check runs on the first call only, and every later record carries the
    // same cbSize.
    static const DWORD size = IsWindowsVistaOrGreater() ? sizeof(NOTIFYICONDATAW) : NOTIFYICONDATAW_V3_SIZE;
    return size;
}

// Copies `text` into a fixed field with its terminating zero, cut to fit without splitting a
// surrogate pair.
template <std::size_t Width>
void CopyToField(WCHAR (&field)[Width], const std::string& text) {
    const std::wstring wide = Widen(text);
    // Width - 1 leaves room for the zero. For example, szTip holds 128 WCHARs, so a 200-character
    // tooltip keeps 127.
    std::size_t length = std::min(wide.size(), Width - 1);
    // When the cut lands just after a high surrogate, that half is dropped as well, so 127 becomes
    // 126. Text that already fits is never shortened.
    if (length < wide.size() && length > 0 && IS_HIGH_SURROGATE(wide[length - 1])) --length;
    std::copy_n(wide.data(), length, field);
    field[length] = L'\0';
}

class Win32NotificationArea : public NotificationArea {
public:
    explicit Win32NotificationArea(ShellNotifyIconFunction notify) : m_notify(notify) {}

    bool CreateOwner() override {
        // A second call keeps the existing window, so the icon's owner never changes.
        if (m_window) return true;
        auto window = std::make_unique<HiddenWindow>();
        // On failure m_window stays empty and HasOwner stays false, so a later call can try again.
        if (!window->Create()) return false;
        m_window = std::move(window);
        return true;
    }

    bool HasOwner() const override { return m_window != nullptr; }

    bool AddIcon(const std::string& tooltip, unsigned id, unsigned callbackMessage) override {
        NOTIFYICONDATAW record = Record(id);
        // These flags tell the shell which fields to read: the callback message, the icon and the
        // tooltip.
        record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        record.uCallbackMessage = callbackMessage;
        // Shared icons belong to the system's cache and are never freed by the program.
        record.hIcon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIconResource),
                                                     IMAGE_ICON, kTrayIconSize, kTrayIconSize, LR_SHARED));
        CopyToField(record.szTip, tooltip);
        // The shell files the icon under this window and id, and ShowBalloon and RemoveIcon find
        // it by the same pair.
        return m_notify(NIM_ADD, &record);
    }

    bool ShowBalloon(unsigned timeout, const std::string& title, const std::string& text, unsigned flags,
                     unsigned id) override {
        NOTIFYICONDATAW record = Record(id);
        // Only the balloon fields are marked, so the icon and tooltip set by AddIcon stay as they
        // were.
        record.uFlags = NIF_INFO;
        CopyToField(record.szInfo, text);
        record.uTimeout = timeout;
        CopyToField(record.szInfoTitle, title);
        record.dwInfoFlags = flags;
        return m_notify(NIM_MODIFY, &record);
    }

    bool RemoveIcon(unsigned id) override {
        NOTIFYICONDATAW record = Record(id);
        // The window and id alone identify the icon to delete.
        return m_notify(NIM_DELETE, &record);
    }

private:
    NOTIFYICONDATAW Record(unsigned id) const {
        NOTIFYICONDATAW record = {};
        record.cbSize = RecordSize();
        // Null while no owner window exists.
        record.hWnd = m_window ? m_window->Handle() : nullptr;
        record.uID = id;
        return record;
    }

    ShellNotifyIconFunction m_notify;
    std::unique_ptr<HiddenWindow> m_window;
};

bool CallShell(unsigned long message, void* record) {
    // Casts back the record that the interface passes untyped, and turns the shell's BOOL into
    // bool.
    return Shell_NotifyIconW(message, static_cast<NOTIFYICONDATAW*>(record)) != FALSE;
}

}  // namespace

std::unique_ptr<NotificationArea> MakeWin32NotificationArea(ShellNotifyIconFunction notify) {
    return std::make_unique<Win32NotificationArea>(notify);
}

// The production entry point: the same class, on the real shell call.
std::unique_ptr<NotificationArea> MakeNotificationArea() { return MakeWin32NotificationArea(CallShell); }

}  // namespace vormlift
