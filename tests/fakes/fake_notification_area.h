/*
 * Stands in for the notification area in tests: owner and icon succeed only while `available` is
 * true, and each call leaves its trace in public fields a test reads afterwards. Balloons are
 * logged whether or not an icon exists.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/notification_area.h"

namespace vormlift::testing {

/// Records the icon and every balloon; `available` false stands for a desktop without one.
class FakeNotificationArea : public NotificationArea {
public:
    struct Balloon {
        unsigned timeout;
        std::string title, text;
        unsigned flags, id;
    };

    bool CreateOwner() override {
        ++ownerAttempts;
        // Each attempt resets the owner to `available`, so a later failing attempt drops an
        // earlier owner.
        hasOwner = available;
        return hasOwner;
    }
    bool HasOwner() const override { return hasOwner; }
    bool AddIcon(const std::string& tip, unsigned id, unsigned callbackMessage) override {
        if (!available) return false;
        iconAdded = true;
        tooltip = tip;
        iconId = id;
        callback = callbackMessage;
        ++iconsAdded;
        return true;
    }
    bool ShowBalloon(unsigned timeout, const std::string& title, const std::string& text, unsigned flags,
                     unsigned id) override {
        balloons.push_back({timeout, title, text, flags, id});
        // Still logged without an icon, but then answers false.
        return iconAdded;
    }
    bool RemoveIcon(unsigned id) override {
        // With iconId 7, RemoveIcon(8) returns false and counts nothing, yet the next line still
        // clears iconAdded.
        const bool removed = iconAdded && id == iconId;
        iconAdded = false;
        if (removed) ++iconsRemoved;
        return removed;
    }

    bool available = true;
    bool hasOwner = false;
    bool iconAdded = false;
    int ownerAttempts = 0, iconsAdded = 0, iconsRemoved = 0;
    std::string tooltip;
    unsigned iconId = 0, callback = 0;
    std::vector<Balloon> balloons;
};

}  // namespace vormlift::testing
