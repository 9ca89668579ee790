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
    tracker.BeginJob("update", {});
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
    tracker.BeginJob("update", {});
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
    tracker.BeginJob("second", {});
    clock.now += 900;
    tracker.AtFile("/x", 0);
    tracker.EndJob();
    EXPECT_EQ(desktop.windows.opened.size(), 1u);
}

TEST_F(ProgressTrackerTest, CancelInTheWindowIsAnsweredAtTheNextFileAfterAPaint) {
    tracker.BeginJob("update", {});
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
    tracker.BeginJob("next", {});
    EXPECT_TRUE(tracker.AtFile("/x", 0));
}

TEST_F(ProgressTrackerTest, MessagesGetRoomAndADesktopWithoutWindowIsAskedOncePerJob) {
    testing::FakeProcess process{"/opt/Vormlift", "\"/opt/Vormlift\""};
    MessageReporter inner(process, desktop, "Vormlift");
    ProgressAwareReporter reporter(inner, tracker);
    tracker.BeginJob("update", {});
    clock.now += 1001;
    tracker.AtFile("/a", 0);
    reporter.ReportMessage("text", kStyleWarning, true);
    EXPECT_EQ(desktop.windows.madeRoom, 1);
    ASSERT_EQ(desktop.shown.size(), 1u);
    tracker.EndJob();
    reporter.ReportMessage("after the job", kStyleWarning, false);
    EXPECT_EQ(desktop.windows.madeRoom, 1);  // no window any more

    desktop.offersWindows = false;
    tracker.BeginJob("quiet", {});
    for (int i = 0; i < 20; ++i) {
        clock.now += 200;
        EXPECT_TRUE(tracker.AtFile("/b", 0));
    }
    tracker.EndJob();
    EXPECT_EQ(desktop.requests, 2);
}

TEST_F(ProgressTrackerTest, TheWindowCountsTheObjectsAndShowsTheWholeJobsShare) {
    // Three copies of one file each: by bytes, 100 + 300 + 600.
    tracker.BeginJob("update", {100, 300, 600});
    clock.now += 1001;
    struct Step {
        std::size_t object;
        std::uint64_t done;
        std::size_t number;
        unsigned share;
    };
    const Step steps[] = {{0, 0, 1, 0}, {0, 100, 1, 100}, {1, 0, 2, 100}, {1, 150, 2, 250}, {2, 0, 3, 400}, {2, 300, 3, 700}};
    const std::uint64_t sizes[] = {100, 300, 600};
    std::size_t at = 0;
    for (const Step& step : steps) {
        if (at != step.object + 1) {
            tracker.AtObject(step.object, "/src/" + std::to_string(step.object));
            tracker.BeginObject("/src/" + std::to_string(step.object), sizes[step.object]);
            at = step.object + 1;
        }
        clock.now += 100;
        EXPECT_TRUE(tracker.AtFile("/src/" + std::to_string(step.object), step.done));
        const ProgressState& shown = desktop.windows.shown.back();
        EXPECT_EQ(shown.objectNumber, step.number);
        EXPECT_EQ(shown.objectCount, 3u);
        EXPECT_EQ(shown.share, step.share) << step.object << " " << step.done;
        EXPECT_EQ(ObjectLine(shown), "Objekt " + std::to_string(step.number) + " von 3: /src/" + std::to_string(step.object));
        EXPECT_EQ(SharePercent(shown), std::to_string(step.share / 10) + " %");
    }
    tracker.EndJob();

    // An object of unknown size among them: by objects, the archive by its entries.
    tracker.BeginJob("mixed", {100, std::nullopt});
    clock.now += 1001;
    tracker.AtObject(1, "/a.zip");
    tracker.BeginObject("/a.zip", 4);
    clock.now += 100;
    tracker.AtFile("entry", 2);
    EXPECT_EQ(desktop.windows.shown.back().share, 750u);
    EXPECT_EQ(desktop.windows.shown.back().done, 2u);  // the object's own count stays
    tracker.EndJob();
}

TEST_F(ProgressTrackerTest, AWaitBringsTheWindowSaysWhatItWaitsForAndItsCancelIsHeard) {
    tracker.BeginJob("update", {10, 10});
    // Closing an application, before the first object: nothing within the second.
    for (int i = 0; i < 10; ++i) {
        clock.now += 100;
        EXPECT_TRUE(tracker.Waiting("Warte, bis die Anwendung beendet ist: Klasse: app; Fenster: "));
    }
    EXPECT_TRUE(desktop.windows.shown.empty());
    clock.now += 100;
    EXPECT_TRUE(tracker.Waiting("Warte, bis die Anwendung beendet ist: Klasse: app; Fenster: "));
    ASSERT_EQ(desktop.windows.shown.size(), 1u);
    EXPECT_EQ(ObjectLine(desktop.windows.shown.back()), "Objekte: 2");
    EXPECT_EQ(DetailLine(desktop.windows.shown.back()), "Warte, bis die Anwendung beendet ist: Klasse: app; Fenster: ");
    EXPECT_EQ(desktop.windows.shown.back().share, 0u);

    // The first object works: the wait's text is gone; then a held file.
    tracker.AtObject(0, "/src/a");
    clock.now += 100;
    EXPECT_TRUE(tracker.AtFile("/src/a", 0));
    EXPECT_EQ(DetailLine(desktop.windows.shown.back()), "Datei: /src/a");
    clock.now += 100;
    EXPECT_TRUE(tracker.Waiting("Warte, bis die Datei frei ist: /dst/a"));
    EXPECT_EQ(DetailLine(desktop.windows.shown.back()), "Warte, bis die Datei frei ist: /dst/a");
    desktop.windows.cancel = true;
    clock.now += 100;
    EXPECT_FALSE(tracker.Waiting("Warte, bis die Datei frei ist: /dst/a"));
    tracker.EndJob();
}

}  // namespace
}  // namespace vormlift
