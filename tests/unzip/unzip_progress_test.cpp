// The unzip action tells the progress the archive's entries and stops at the next entry after
// a Cancel, leaving what unpacking entry after entry up to there leaves.
#include <gtest/gtest.h>

#include "fakes/fake_file_system.h"
#include "fakes/fake_progress.h"
#include "report/reporter.h"
#include "unzip/action_fixtures.h"
#include "unzip/unzip_action.h"

namespace vormlift {
namespace {

using namespace testing;

std::string P(const std::string& relative) { return FakeFileSystem::P(relative); }

TEST(UnzipProgress, TellsEachEntryAndACancelEndsTheRunWithTheEarlierEntriesFinal) {
    const std::vector<ExpectedFile> tree = TreeFiles();
    FakeFileSystem fake;
    fake.AddDirectory(P("out"));
    fake.AddFile(P("u.zip"), Text(LoadFixture("action/tree.zip")));
    FakeProgressSink sink;
    EXPECT_TRUE(UnzipArchive(fake, P("u.zip"), P("out"), 1u, nullptr, &sink));
    ASSERT_EQ(sink.calls.size(), tree.size() + 1);
    EXPECT_EQ(sink.calls[0], "object " + P("u.zip") + " " + std::to_string(tree.size()));
    for (std::size_t i = 0; i < tree.size(); ++i)
        EXPECT_EQ(sink.calls[i + 1], "file " + tree[i].path + " " + std::to_string(i));

    // Cancel at the fourth entry (docs/sub/mixed.bin): the three before it are there, nothing
    // of it or after it.
    FakeFileSystem second;
    second.AddDirectory(P("out"));
    second.AddFile(P("u.zip"), Text(LoadFixture("action/tree.zip")));
    FakeProgressSink cancelling;
    cancelling.cancelAtFile = 4;
    EXPECT_THROW(UnzipArchive(second, P("u.zip"), P("out"), 1u, nullptr, &cancelling), RunCancelled);
    EXPECT_EQ(second.Listing(P("out")), (std::vector<std::string>{"docs/", "docs/readme.txt", "docs/sub/"}));
    EXPECT_EQ(second.Content(P("out/docs/readme.txt")), tree[1].content);
}

}  // namespace
}  // namespace vormlift
