// The icon owner's states on the fake notification area: Idle, Window only, Icon shown, Removed.
#include "tray/notification_wnd.h"

#include <gtest/gtest.h>

#include "fakes/fake_notification_area.h"
#include "jobfile/job_records.h"

namespace vormlift {
namespace {

// The fake, with icon additions that can fail on their own and every removal attempt counted.
class Area : public testing::FakeNotificationArea {
public:
    bool AddIcon(const std::string& tip, unsigned id, unsigned callbackMessage) override {
        ++addAttempts;
        return !addFails && FakeNotificationArea::AddIcon(tip, id, callbackMessage);
    }
    bool RemoveIcon(unsigned id) override {
        removeCalls.push_back(id);
        return FakeNotificationArea::RemoveIcon(id);
    }

    bool addFails = false;
    int addAttempts = 0;
    std::vector<unsigned> removeCalls;
};

CVormlift Job(const std::string& title) {
    CVormlift job;
    job.m_strBalloonTitle = title;
    job.m_nBalloonTimeout = 5000;
    return job;
}

TEST(NotificationWnd, FailedWindowCreationStaysIdleAndTheNextBalloonTriesAgain) {
    Area area;
    area.available = false;
    const CVormlift first = Job("first"), second = Job("second");
    {
        CNotificationWnd wnd(area);
        EXPECT_FALSE(wnd.EnsureIcon(&first));
        EXPECT_FALSE(area.HasOwner());
        EXPECT_EQ(area.addAttempts, 0);  // no icon without a window

        area.available = true;
        EXPECT_TRUE(wnd.EnsureIcon(&second));
        EXPECT_EQ(area.ownerAttempts, 2);
        EXPECT_EQ(area.tooltip, "second");
    }
    EXPECT_EQ(area.iconsRemoved, 1);
}

TEST(NotificationWnd, FailedAdditionKeepsTheWindowAndTheNextBalloonAddsTheIcon) {
    Area area;
    area.addFails = true;
    const CVormlift first = Job("first"), second = Job("second");
    CNotificationWnd wnd(area);
    EXPECT_FALSE(wnd.EnsureIcon(&first));
    EXPECT_FALSE(wnd.m_bIconAdded);
    EXPECT_TRUE(area.HasOwner());  // Window only

    area.addFails = false;
    EXPECT_TRUE(wnd.EnsureIcon(&second));
    EXPECT_TRUE(wnd.m_bIconAdded);
    EXPECT_EQ(area.ownerAttempts, 1);  // the window was kept, not made again
    EXPECT_EQ(area.addAttempts, 2);
    EXPECT_EQ(area.tooltip, "second");
    EXPECT_EQ(area.iconId, CNotificationWnd::kIconId);
    EXPECT_EQ(area.callback, CNotificationWnd::kCallbackMessage);
}

TEST(NotificationWnd, OneIconWhoseTooltipStaysTheFirstTitle) {
    Area area;
    const CVormlift first = Job("first"), second = Job("second");
    CNotificationWnd wnd(area);
    EXPECT_TRUE(wnd.EnsureIcon(&first));
    EXPECT_TRUE(wnd.EnsureIcon(&second));
    EXPECT_TRUE(wnd.EnsureIcon(nullptr));  // the icon is there; no job is needed any more
    EXPECT_EQ(area.addAttempts, 1);
    EXPECT_EQ(area.tooltip, "first");
}

TEST(NotificationWnd, WithoutAJobTheWindowIsMadeButNoIcon) {
    Area area;
    CNotificationWnd wnd(area);
    EXPECT_FALSE(wnd.EnsureIcon(nullptr));
    EXPECT_TRUE(area.HasOwner());
    EXPECT_EQ(area.addAttempts, 0);
    const CVormlift job = Job("later");
    EXPECT_TRUE(wnd.EnsureIcon(&job));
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
            const CVormlift job = Job("t");
            if (c.addIcon) {
                ASSERT_TRUE(wnd.EnsureIcon(&job));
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
    const CVormlift job = Job("t");
    ASSERT_TRUE(wnd.EnsureIcon(&job));
    EXPECT_TRUE(wnd.ShowBalloon(0, "Titel", "", CNotificationWnd::kInfoIcon, CNotificationWnd::kIconId));
    ASSERT_EQ(area.balloons.size(), 1u);
    EXPECT_EQ(area.balloons[0].timeout, 0u);
    EXPECT_EQ(area.balloons[0].title, "Titel");
    EXPECT_EQ(area.balloons[0].text, "");  // empty: the area takes the balloon away
    EXPECT_EQ(area.balloons[0].flags, 1u);
    EXPECT_EQ(area.balloons[0].id, 140u);
}

}  // namespace
}  // namespace vormlift
