// When the progress window appears, how often it is painted, and how Cancel in it reaches the
// work: all on a fake clock.
#include <gtest/gtest.h>

#include "fakes/fake_process.h"
#include "fakes/fake_progress.h"
#include "report/message_reporter.h"

namespace vormlift {
namespace {

using testing::FakeProgressClock;
using testing::FakeProgressDesktop;

class ProgressTrackerTest : public ::testing::Test {
protected:
    FakeProgressClock clock;
    FakeProgressDesktop desktop{clock};
    ProgressTracker tracker{desktop, clock, "Vormlift"};
};

TEST_F(ProgressTrackerTest, AJobDoneWithinTheSecondShowsNothing) {
    tracker.BeginJob("update");
    tracker.BeginObject("/src", 100);
    for (int i = 0; i < 100; ++i) {
        clock.now += 10;  // the last file at exactly one second: not more than one second
        EXPECT_TRUE(tracker.AtFile("/src/f" + std::to_string(i), i));
    }
    tracker.EndJob();
    EXPECT_TRUE(desktop.windows.opened.empty());
    EXPECT_TRUE(desktop.windows.shown.empty());
}

TEST_F(ProgressTrackerTest, AfterTheSecondTheWindowIsPaintedAtMostTenTimesASecondAndClosesAtTheEnd) {
    tracker.BeginJob("update");
    tracker.BeginObject("/src", 3000);
    // A file every 7 ms for 3 s.
    for (int i = 0; i < 430; ++i) {
        clock.now += 7;
        tracker.AtFile("/src/f" + std::to_string(i), i * 7);
    }
    ASSERT_EQ(desktop.windows.opened, std::vector<std::string>{"Vormlift - update"});
    ASSERT_FALSE(desktop.windows.shown.empty());
    EXPECT_GT(desktop.windows.shownAt.front() - 5000, ProgressTracker::kDelayMilliseconds);
    EXPECT_LE(desktop.windows.shownAt.front() - 5000, ProgressTracker::kDelayMilliseconds + 7);
    for (std::size_t i = 1; i < desktop.windows.shownAt.size(); ++i)
        EXPECT_GE(desktop.windows.shownAt[i] - desktop.windows.shownAt[i - 1], 100);
    // About two seconds of painting at ten a second, not one paint per file.
    EXPECT_GE(desktop.windows.shown.size(), 18u);
    EXPECT_LE(desktop.windows.shown.size(), 21u);
    const ProgressState& last = desktop.windows.shown.back();
    EXPECT_EQ(last.job, "update");
    EXPECT_EQ(last.object, "/src");
    EXPECT_EQ(last.total, 3000u);
    EXPECT_EQ(last.file, "/src/f" + std::to_string(last.done / 7));
    EXPECT_EQ(desktop.windows.closed, 0);
    tracker.EndJob();
    EXPECT_EQ(desktop.windows.closed, 1);

    // The next job starts its own second.
    tracker.BeginJob("second");
    clock.now += 900;
    tracker.AtFile("/x", 0);
    tracker.EndJob();
    EXPECT_EQ(desktop.windows.opened.size(), 1u);
}

TEST_F(ProgressTrackerTest, CancelInTheWindowIsAnsweredAtTheNextFileAfterAPaint) {
    tracker.BeginJob("update");
    tracker.BeginObject("/src", 0);
    clock.now += 1500;
    EXPECT_TRUE(tracker.AtFile("/src/a", 0));
    desktop.windows.cancel = true;
    clock.now += 50;  // not painted again yet: the click is not seen
    EXPECT_TRUE(tracker.AtFile("/src/b", 0));
    clock.now += 50;
    EXPECT_FALSE(tracker.AtFile("/src/c", 0));
    EXPECT_FALSE(tracker.AtFile("/src/d", 0));
    tracker.EndJob();
    // A new job starts uncancelled.
    desktop.windows.cancel = false;
    tracker.BeginJob("next");
    EXPECT_TRUE(tracker.AtFile("/x", 0));
}

TEST_F(ProgressTrackerTest, MessagesGetRoomAndADesktopWithoutWindowIsAskedOncePerJob) {
    testing::FakeProcess process{"/opt/Vormlift", "\"/opt/Vormlift\""};
    MessageReporter inner(process, desktop, "Vormlift");
    ProgressAwareReporter reporter(inner, tracker);
    tracker.BeginJob("update");
    clock.now += 1001;
    tracker.AtFile("/a", 0);
    reporter.ReportMessage("text", kStyleWarning, true);
    EXPECT_EQ(desktop.windows.madeRoom, 1);
    ASSERT_EQ(desktop.shown.size(), 1u);
    tracker.EndJob();
    reporter.ReportMessage("after the job", kStyleWarning, false);
    EXPECT_EQ(desktop.windows.madeRoom, 1);  // no window any more

    desktop.offersWindows = false;
    tracker.BeginJob("quiet");
    for (int i = 0; i < 20; ++i) {
        clock.now += 200;
        EXPECT_TRUE(tracker.AtFile("/b", 0));
    }
    tracker.EndJob();
    EXPECT_EQ(desktop.requests, 2);
}

}  // namespace
}  // namespace vormlift
