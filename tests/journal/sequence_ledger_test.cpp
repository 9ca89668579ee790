// The ledger of the sequences run under a key, on the fake state folder.
#include "journal/sequence_ledger.h"

#include <gtest/gtest.h>

#include <functional>

#include "fakes/fake_file_system.h"
#include "fakes/fake_journal_store.h"

namespace vormlift {
namespace {

using testing::FakeFileSystem;
using testing::FakeJournalStore;
const auto P = FakeFileSystem::P;
const char kKey[] = "00ab";

// The ledger for kKey lives in the state folder under the key's name with a .sequence suffix.
// Every test below seeds or reads it there.
std::string LedgerPath() { return P("state/vormlift/00ab.sequence"); }

// Only unsigned decimal digits with surrounding white space are accepted. For example, the largest
// 64-bit value parses, while one more is rejected instead of wrapping. Signs, inner spaces, points
// and hex prefixes are refused.
TEST(ParseSequence, TakesDecimalDigitsOnly) {
    struct Case {
        const char* text;
        bool accepted;
        std::uint64_t value;
    } cases[] = {
        {"0", true, 0},
        {"17", true, 17},
        {"\n  42\t\r\n", true, 42},
        {"007", true, 7},
        {"18446744073709551615", true, 18446744073709551615ull},
        {"18446744073709551616", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {"1 2", false, 0},
        {"1.0", false, 0},
        {"0x10", false, 0},
        {"\xc2\xa0" "1", false, 0},  // a no-break space is no XML white space
    };
    for (const auto& c : cases) {
        // The value is seeded with 99 so a success that left it untouched would show. On rejection
        // the value is not checked.
        std::uint64_t value = 99;
        EXPECT_EQ(ParseSequence(c.text, value), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// Only lines ending in a newline count, and the highest of them wins. So "5\n9" yields 5, and
// empty content yields 0. An empty line, a non-number, an overflow or a carriage return makes the
// whole content unreadable.
TEST(HighestRecordedSequence, TakesTheHighestWholeLine) {
    struct Case {
        const char* content;
        bool readable;
        std::uint64_t highest;
    } cases[] = {
        {"", true, 0},
        {"5\n", true, 5},
        {"5\n9\n7\n", true, 9},
        {"5\n9", true, 5},     // the last line was cut short
        {"5\n\n", false, 0},   // an empty line
        {"5\nx\n", false, 0},  // not a number
        {"5\n99999999999999999999\n", false, 0},
        {"5\r\n", false, 0},
    };
    for (const auto& c : cases) {
        std::uint64_t highest = 99;
        EXPECT_EQ(HighestRecordedSequence(c.content, highest), c.readable) << c.content;
        if (c.readable) {
            EXPECT_EQ(highest, c.highest) << c.content;
        }
    }
}

// The store works over the same fake file system, so whatever a test puts into files is what the
// ledger sees.
struct Ledger : ::testing::Test {
    FakeFileSystem files;
    FakeJournalStore store{files};
};

// A ledger only grows by values above the highest it read at Open. Recording 0 writes nothing,
// since a missing ledger already reads as 0.
TEST_F(Ledger, KeepsOnlyRisesAndStartsAtZero) {
    {
        SequenceLedger ledger(files, store, kKey);
        std::uint64_t highest = 99;
        ASSERT_TRUE(ledger.Open(highest));
        EXPECT_EQ(highest, 0u);
        EXPECT_TRUE(ledger.Record(0));
        EXPECT_FALSE(files.IsFile(LedgerPath())) << "0 is what no ledger reads as";
        EXPECT_TRUE(ledger.Record(4));
    }
    EXPECT_EQ(files.Content(LedgerPath()), "4\n");
    // Each pass reopens, so the highest read is 4 before runs 4 and 3, and neither rises above it.
    // Only 6 is appended, and Record still returns true for the two it skips.
    for (const std::uint64_t run : {4u, 3u, 6u}) {
        SequenceLedger ledger(files, store, kKey);
        std::uint64_t highest = 0;
        ASSERT_TRUE(ledger.Open(highest));
        EXPECT_TRUE(ledger.Record(run));
    }
    EXPECT_EQ(files.Content(LedgerPath()), "4\n6\n");
    SequenceLedger ledger(files, store, kKey);
    std::uint64_t highest = 0;
    ASSERT_TRUE(ledger.Open(highest));
    EXPECT_EQ(highest, 6u);
}

TEST_F(Ledger, HoldsTheLedgerFromOpenToItsEnd) {
    files.AddFile(LedgerPath(), "3\n");
    // The first ledger still lives, so its hold blocks the second. The failed Open reports the
    // ledger's path and code 11.
    SequenceLedger first(files, store, kKey);
    std::uint64_t highest = 0;
    ASSERT_TRUE(first.Open(highest));
    SequenceLedger second(files, store, kKey);
    EXPECT_FALSE(second.Open(highest)) << "another run holds it";
    EXPECT_EQ(second.Location(), LedgerPath());
    EXPECT_EQ(second.Error(), 11u);
}

TEST_F(Ledger, CannotBeOpenedWhenTheStateIsNotTrustworthy) {
    struct Case {
        const char* what;
        std::function<void(FakeFileSystem&, FakeJournalStore&)> arrange;
    } cases[] = {
        {"a damaged ledger", [](FakeFileSystem& f, FakeJournalStore&) { f.AddFile(LedgerPath(), "3\nzwei\n"); }},
        {"a ledger of another owner",
         [](FakeFileSystem& f, FakeJournalStore& s) {
             f.AddFile(LedgerPath(), "3\n");
             s.refused.insert(LedgerPath());
         }},
        {"no state folder", [](FakeFileSystem&, FakeJournalStore& s) { s.directoryError = 13; }},
    };
    for (const auto& c : cases) {
        // Fresh fakes per case hide the fixture's members, so one case's damage or refusal never
        // reaches the next.
        FakeFileSystem files;
        FakeJournalStore store(files);
        c.arrange(files, store);
        SequenceLedger ledger(files, store, kKey);
        std::uint64_t highest = 0;
        EXPECT_FALSE(ledger.Open(highest)) << c.what;
        // Even when Open fails, Location names what could not be opened.
        EXPECT_FALSE(ledger.Location().empty()) << c.what;
    }
}

TEST_F(Ledger, ReportsARecordThatCannotBeWritten) {
    for (const bool existing : {false, true}) {
        FakeFileSystem files;
        FakeJournalStore store(files);
        if (existing) files.AddFile(LedgerPath(), "3\n");
        SequenceLedger ledger(files, store, kKey);
        std::uint64_t highest = 0;
        ASSERT_TRUE(ledger.Open(highest));
        // The failure hits the first change after Open. Both 5 > 3 and 5 > 0 hold, so Record must
        // write and therefore fails.
        files.FailChange(1, 28, true);  // ENOSPC
        EXPECT_FALSE(ledger.Record(5)) << existing;
        EXPECT_NE(ledger.Error(), 0u) << existing;
        EXPECT_EQ(ledger.Location(), LedgerPath());
    }
}

}  // namespace
}  // namespace vormlift
