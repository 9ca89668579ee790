// One run at a time per job file, on fakes.
#include <gtest/gtest.h>

#include <numeric>

#include "fakes/fake_desktop.h"
#include "fakes/fake_file_locker.h"
#include "journal/job_file_lock.h"
#include "platform/file_lock.h"

namespace vormlift {
namespace {

unsigned Slept(const testing::FakeDesktop& desktop) {
    return std::accumulate(desktop.sleeps.begin(), desktop.sleeps.end(), 0u);
}

struct Runs {
    Runs() {
        locker.Name("Vormlift.xml", "job");
        locker.Name("link.xml", "job");  // a hard link to it
        locker.Name("other.xml", "other");
    }
    JobFileHold Hold(const std::string& path, unsigned wait, std::unique_ptr<FileLock>& lock) {
        return HoldJobFile(locker, desktop, path, wait, lock, [this] { ++waitingNotes; });
    }
    testing::FakeFileLocker locker;
    testing::FakeDesktop desktop;
    int waitingNotes = 0;
};

TEST(JobFileLock, ASecondRunOfTheSameFileByAnyNameWaitsItsTimeThenGivesUp) {
    Runs runs;
    std::unique_ptr<FileLock> first, second, other;
    EXPECT_EQ(runs.Hold("Vormlift.xml", 1000, first), JobFileHold::kHeld);
    ASSERT_TRUE(first);
    EXPECT_TRUE(runs.desktop.sleeps.empty());
    EXPECT_EQ(runs.waitingNotes, 0);

    EXPECT_EQ(runs.Hold("link.xml", 1000, second), JobFileHold::kBusy);
    EXPECT_FALSE(second);
    EXPECT_EQ(Slept(runs.desktop), 1000u);
    EXPECT_EQ(runs.waitingNotes, 1);  // once, not at every look

    // Another job file is not held up; once the first run ends, its file is free.
    runs.desktop.sleeps.clear();
    EXPECT_EQ(runs.Hold("other.xml", 1000, other), JobFileHold::kHeld);
    first.reset();
    EXPECT_EQ(runs.Hold("link.xml", 0, second), JobFileHold::kHeld);
    EXPECT_TRUE(second);
    EXPECT_TRUE(runs.desktop.sleeps.empty());
}

TEST(JobFileLock, AWaitingRunGoesOnAsSoonAsTheOtherEnds) {
    Runs runs;
    std::unique_ptr<FileLock> first, second;
    ASSERT_EQ(runs.Hold("Vormlift.xml", 0, first), JobFileHold::kHeld);
    runs.desktop.onSleep = [&] {
        if (runs.desktop.sleeps.size() == 3) first.reset();
    };
    EXPECT_EQ(runs.Hold("link.xml", 30000, second), JobFileHold::kHeld);
    EXPECT_TRUE(second);
    EXPECT_EQ(Slept(runs.desktop), 300u);
    EXPECT_EQ(runs.waitingNotes, 1);
}

TEST(JobFileLock, AFileThatCannotBeLockedRunsWithoutALockAndWithoutWaiting) {
    // Missing, no regular file, or on a file system without locks: the loader has its say.
    Runs runs;
    std::unique_ptr<FileLock> lock;
    EXPECT_EQ(runs.Hold("missing.xml", 30000, lock), JobFileHold::kFree);
    EXPECT_FALSE(lock);
    EXPECT_TRUE(runs.desktop.sleeps.empty());
    EXPECT_EQ(runs.waitingNotes, 0);
    EXPECT_EQ(runs.locker.attempts, 1);
}

}  // namespace
}  // namespace vormlift
