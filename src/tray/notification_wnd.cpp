/*
 * Keeps one notification icon on a NotificationArea. EnsureIcon first makes the area's owner, then
 * adds icon kIconId once and remembers that in m_bIconAdded; the destructor removes it.
 */
#include "tray/notification_wnd.h"

#include "platform/notification_area.h"

namespace vormlift {

CNotificationWnd::CNotificationWnd(NotificationArea& area) : m_area(area) {}

CNotificationWnd::~CNotificationWnd() {
    // The flag is cleared only when the area reports the icon removed.
    if (m_area.RemoveIcon(kIconId)) m_bIconAdded = false;
}

bool CNotificationWnd::EnsureIcon(const std::string* tooltip) {
    // Without an owner nothing can be added, so the answer is whatever was known before.
    if (!m_area.HasOwner() && !m_area.CreateOwner()) return m_bIconAdded;
    if (m_bIconAdded) return true;
    if (tooltip == nullptr) return false;
    m_bIconAdded = AddIcon(*tooltip, kIconId, kCallbackMessage);
    return m_bIconAdded;
}

bool CNotificationWnd::AddIcon(std::string tooltip, unsigned id, unsigned callbackMessage) {
    return m_area.AddIcon(tooltip, id, callbackMessage);
}

bool CNotificationWnd::ShowBalloon(unsigned timeout, std::string title, std::string text, unsigned flags, unsigned id) {
    return m_area.ShowBalloon(timeout, title, text, flags, id);
}

}  // namespace vormlift
