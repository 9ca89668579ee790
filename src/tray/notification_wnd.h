#pragma once

#include <string>

namespace vormlift {

class NotificationArea;

/// Owns the program's one notification icon, made on the first balloon of a run and removed
/// when the object goes.
class CNotificationWnd {
public:
    static constexpr unsigned kIconId = 140;
    static constexpr unsigned kCallbackMessage = 0x8720;
    static constexpr unsigned kInfoIcon = 1;

    /// The area must outlive the object.
    explicit CNotificationWnd(NotificationArea& area);
    virtual ~CNotificationWnd();
    // One owner per icon: a copy would remove it twice.
    CNotificationWnd(const CNotificationWnd&) = delete;
    CNotificationWnd& operator=(const CNotificationWnd&) = delete;

    /// Makes sure the icon is in place, adding it with `tooltip` when it is missing; with no
    /// tooltip (null) only the owner is made. True when the icon is there.
    bool EnsureIcon(const std::string* tooltip);

    /// Adds the icon with `tooltip` under `id`. False when the area refused it.
    bool AddIcon(std::string tooltip, unsigned id, unsigned callbackMessage);

    /// Shows a balloon at icon `id`, replacing the one before. False when the area refused it.
    bool ShowBalloon(unsigned timeout, std::string title, std::string text, unsigned flags, unsigned id);

    /// True from a successful addition of the icon until its removal.
    bool IsIconAdded() const { return m_bIconAdded; }

private:
    NotificationArea& m_area;
    bool m_bIconAdded = false;
};

}  // namespace vormlift
