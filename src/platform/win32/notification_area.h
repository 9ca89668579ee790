#pragma once

// The Windows notification area with its shell call replaceable, for tests.
#include <memory>

#include "platform/notification_area.h"

namespace vormlift {

/// The shell's notification-icon call (Shell_NotifyIconW): `message` is NIM_ADD, NIM_MODIFY or
/// NIM_DELETE and `record` points to a NOTIFYICONDATAW. True when the shell accepted it.
using ShellNotifyIconFunction = bool (*)(unsigned long message, void* record);

/// Window class of the hidden window that owns the icon.
extern const wchar_t kNotificationOwnerClass[];

/// The notification area on `notify`; MakeNotificationArea passes the real shell call.
std::unique_ptr<NotificationArea> MakeWin32NotificationArea(ShellNotifyIconFunction notify);

}  // namespace vormlift
