#pragma once

#include <memory>
#include <string>

namespace vormlift {

/// The place where the program shows its icon and balloon tips: the Windows notification
/// area, or a freedesktop notification service on Linux.
class NotificationArea {
public:
    virtual ~NotificationArea() = default;

    /// Creates what owns the icon (a hidden window on Windows; on Linux the connection to a
    /// notification service that has answered). False when that is not possible; then no icon
    /// can be added, and a later call tries again.
    virtual bool CreateOwner() = 0;

    /// True once CreateOwner has succeeded.
    virtual bool HasOwner() const = 0;

    /// Adds the program's icon under `id` with `tooltip` (cut to 127 characters at a character
    /// boundary) and the callback message. False when the icon could not be added or is there
    /// already. Linux has no lasting icon: its place is taken by the one notification.
    virtual bool AddIcon(const std::string& tooltip, unsigned id, unsigned callbackMessage) = 0;

    /// Shows a balloon tip at icon `id` for about `timeout` milliseconds (0: the system's own
    /// time), replacing the one shown before; title and text are cut to their fields at a
    /// character boundary. An empty text takes the current balloon away. False when there is
    /// no such icon or the system refused the balloon.
    virtual bool ShowBalloon(unsigned timeout, const std::string& title, const std::string& text, unsigned flags,
                             unsigned id) = 0;

    /// Removes icon `id` and its balloon. False when there was none to remove.
    virtual bool RemoveIcon(unsigned id) = 0;
};

/// The real notification area of this platform.
std::unique_ptr<NotificationArea> MakeNotificationArea();

}  // namespace vormlift
