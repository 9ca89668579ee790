#pragma once

#include <string>

namespace vormlift {

class CVormlift;
class NotificationArea;

/// Owns the program's one notification icon, made on the first balloon of a run and removed
/// when the object goes.
class CNotificationWnd {
public:
    static constexpr unsigned kIconId = 140;
    static constexpr unsigned kCallbackMessage = 0x8720;
    static constexpr unsigned kInfoIcon = 1;

    explicit CNotificationWnd(NotificationArea& area);
    virtual ~CNotificationWnd();

    /// Makes sure the icon is in place, adding it with `job`'s balloon title as its tooltip
    /// when it is missing. True when the icon is there.
    bool EnsureIcon(const CVormlift* job);

    bool AddIcon(std::string tooltip, unsigned id, unsigned callbackMessage);

    bool ShowBalloon(unsigned timeout, std::string title, std::string text, unsigned flags, unsigned id);

    bool m_bIconAdded = false;

private:
    NotificationArea& m_area;
};

}  // namespace vormlift
