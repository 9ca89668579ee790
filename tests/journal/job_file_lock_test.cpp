// One run at a time per job file, on fakes.
#include <gtest/gtest.h>

#include <numeric>

#include "fakes/fake_desktop.h"
#include "fakes/fake_journal_store.h"
#include "journal/job_file_lock.h"

namespace vormlift {
namespace {

using testing::FakeFileSystem;
const auto P = FakeFileSystem::P;

TEST(JobFileLock, ASecondRunOfTheSameJobFileWaitsItsTimeThenGivesUp) {
    FakeFileSystem files;
    files.AddFile(P("jobs/Vormlift.xml"));
    testing::FakeJournalStore store(files);
    testing::FakeDesktop desktop;
    bool held = false;
    auto first = HoldJobFile(files, store, desktop, P("jobs/Vormlift.xml"), 1000, held);
    ASSERT_TRUE(first);
    EXPECT_TRUE(held);
    EXPECT_TRUE(desktop.sleeps.empty());

    // The same file by another spelling.
    EXPECT_FALSE(HoldJobFile(files, store, desktop, P("jobs/../jobs/Vormlift.xml"), 1000, held));
    EXPECT_FALSE(held);
    EXPECT_EQ(std::accumulate(desktop.sleeps.begin(), desktop.sleeps.end(), 0u), 1000u);

    // Another job file is not held up; once the first run ends, the lock is free and gone.
    files.AddFile(P("jobs/other.xml"));
    EXPECT_TRUE(HoldJobFile(files, store, desktop, P("jobs/other.xml"), 0, held));
    first.reset();
    EXPECT_EQ(files.Listing(P("state/vormlift")), std::vector<std::string>{});
    EXPECT_TRUE(HoldJobFile(files, store, desktop, P("jobs/Vormlift.xml"), 0, held));
    EXPECT_TRUE(held);
}

}  // namespace
}  // namespace vormlift
