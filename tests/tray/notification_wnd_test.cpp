// The icon owner's states on the fake notification area: Idle, Window only, Icon shown, Removed.
#include "tray/notification_wnd.h"

#include <gtest/gtest.h>

#include "fakes/fake_notification_area.h"

namespace vormlift {
namespace {

// The fake, with icon additions that can fail on their own and every removal attempt counted.
class Area : public testing::FakeNotificationArea {
public:
    // Every attempt is counted, and while addFails is set the base fake is never reached, so a
    // failed addition leaves its tooltip and icon state untouched.
    bool AddIcon(const std::string& tip, unsigned id, unsigned callbackMessage) override {
        ++addAttempts;
        return !addFails && FakeNotificationArea::AddIcon(tip, id, callbackMessage);
    }
    bool RemoveIcon(unsigned id) override {
        // The id is recorded before delegating, so an attempt shows up even when the base reports
        // nothing removed.
        removeCalls.push_back(id);
        return FakeNotificationArea::RemoveIcon(id);
    }

    bool addFails = false;
    int addAttempts = 0;
    std::vector<unsigned> removeCalls;
};

TEST(NotificationWnd, FailedWindowCreationStaysIdleAndTheNextBalloonTriesAgain) {
    Area area;
    area.available = false;
    const std::string first = "first", second = "second";
    {
        CNotificationWnd wnd(area);
        // The owner window cannot be made while available is false, so the call fails and leaves
        // no owner behind.
        EXPECT_FALSE(wnd.EnsureIcon(&first));
        EXPECT_FALSE(area.HasOwner());
        EXPECT_EQ(area.addAttempts, 0);  // no icon without a window

        area.available = true;
        EXPECT_TRUE(wnd.EnsureIcon(&second));
        // Two attempts: the failed one and the retry that succeeded, whose tooltip is the one the
        // icon gets.
        EXPECT_EQ(area.ownerAttempts, 2);
        EXPECT_EQ(area.tooltip, "second");
    }
    // Leaving the scope removes the icon that the retry added, exactly once.
    EXPECT_EQ(area.iconsRemoved, 1);
}

TEST(NotificationWnd, FailedAdditionKeepsTheWindowAndTheNextBalloonAddsTheIcon) {
    Area area;
    area.addFails = true;
    const std::string first = "first", second = "second";
    CNotificationWnd wnd(area);
    EXPECT_FALSE(wnd.EnsureIcon(&first));
    EXPECT_FALSE(wnd.IsIconAdded());
    EXPECT_TRUE(area.HasOwner());  // Window only

    area.addFails = false;
    EXPECT_TRUE(wnd.EnsureIcon(&second));
    EXPECT_TRUE(wnd.IsIconAdded());
    EXPECT_EQ(area.ownerAttempts, 1);  // the window was kept, not made again
    EXPECT_EQ(area.addAttempts, 2);
    EXPECT_EQ(area.tooltip, "second");
    EXPECT_EQ(area.iconId, CNotificationWnd::kIconId);
    EXPECT_EQ(area.callback, CNotificationWnd::kCallbackMessage);
}

TEST(NotificationWnd, OneIconWhoseTooltipStaysTheFirstTitle) {
    Area area;
    const std::string first = "first", second = "second";
    CNotificationWnd wnd(area);
    EXPECT_TRUE(wnd.EnsureIcon(&first));
    EXPECT_TRUE(wnd.EnsureIcon(&second));
    EXPECT_TRUE(wnd.EnsureIcon(nullptr));  // the icon is there; no tooltip is needed any more
    // Three calls but one addition: later titles never replace the first tooltip.
    EXPECT_EQ(area.addAttempts, 1);
    EXPECT_EQ(area.tooltip, "first");
}

TEST(NotificationWnd, WithoutATooltipTheWindowIsMadeButNoIcon) {
    Area area;
    CNotificationWnd wnd(area);
    // A null tooltip still makes the owner window but reports false, since no icon can be added
    // yet.
    EXPECT_FALSE(wnd.EnsureIcon(nullptr));
    EXPECT_TRUE(area.HasOwner());
    // No addition is tried until a tooltip arrives.
    EXPECT_EQ(area.addAttempts, 0);
    const std::string later = "later";
    EXPECT_TRUE(wnd.EnsureIcon(&later));
    EXPECT_EQ(area.tooltip, "later");
}

TEST(NotificationWnd, DestructionRemovesTheIconOnceAndTriesEvenWithoutOne) {
    struct Case {
        bool addIcon;
        int removed;
    } cases[] = {{true, 1}, {false, 0}};
    for (const auto& c : cases) {
        Area area;
        {
            CNotificationWnd wnd(area);
            const std::string tooltip = "t";
            if (c.addIcon) {
                // An ASSERT inside the loop ends the whole test on failure, not just this case.
                ASSERT_TRUE(wnd.EnsureIcon(&tooltip));
            }
        }
        EXPECT_EQ(area.removeCalls, std::vector<unsigned>{CNotificationWnd::kIconId}) << c.addIcon;
        EXPECT_EQ(area.iconsRemoved, c.removed) << c.addIcon;
        EXPECT_FALSE(area.iconAdded);
    }
}

TEST(NotificationWnd, BalloonsGoToTheAreaAsGiven) {
    Area area;
    CNotificationWnd wnd(area);
    const std::string tooltip = "t";
    ASSERT_TRUE(wnd.EnsureIcon(&tooltip));
    // A zero timeout and an empty text are passed through as given, not filled in.
    EXPECT_TRUE(wnd.ShowBalloon(0, "Titel", "", CNotificationWnd::kInfoIcon, CNotificationWnd::kIconId));
    ASSERT_EQ(area.balloons.size(), 1u);
    EXPECT_EQ(area.balloons[0].timeout, 0u);
    EXPECT_EQ(area.balloons[0].title, "Titel");
    EXPECT_EQ(area.balloons[0].text, "");  // empty: the area takes the balloon away
    // kInfoIcon arrives as flag 1 and kIconId as id 140.
    EXPECT_EQ(area.balloons[0].flags, 1u);
    EXPECT_EQ(area.balloons[0].id, 140u);
}

}  // namespace
}  // namespace vormlift
