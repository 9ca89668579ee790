// The real journal store: files that are held by one run at a time and appear only whole.
#include <gtest/gtest.h>

#include "platform/journal_store.h"
#include "support/temp_dir.h"

namespace vormlift {
namespace {

TEST(JournalStore, AJournalIsHeldByItsRunAndTakenOverOnlyWhenItIsLetGo) {
    testing::TempDir dir;
    const auto store = MakeJournalStore();
    const std::string path = dir.Path() + "run.journal";
    auto journal = store->Create(path, "header\n");
    ASSERT_TRUE(journal);
    EXPECT_TRUE(dir.Contains("run.journal"));  // read back below: on Windows no other open gets in
    EXPECT_FALSE(store->Create(path, "another\n"));  // never over an existing one
    EXPECT_FALSE(store->Hold(path));           // its run goes on
    EXPECT_TRUE(journal->Append("entry\n"));
    EXPECT_TRUE(journal->Flush());
    journal.reset();  // the run ends, however it ends

    auto adopted = store->Hold(path);
    ASSERT_TRUE(adopted);
    std::string content;
    EXPECT_TRUE(adopted->ReadAll(content));
    EXPECT_EQ(content, "header\nentry\n");
    EXPECT_FALSE(store->Hold(path));
    EXPECT_TRUE(adopted->Remove());
    adopted.reset();
    EXPECT_FALSE(dir.Contains("run.journal"));
    EXPECT_FALSE(store->Hold(path));  // gone: nothing to take over
}

}  // namespace
}  // namespace vormlift
