// Which commits sync their volume: one sync covers every file whose last write ended before it
// began, so files written ahead of their names cost one sync per batch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/output_file.h"

namespace vormlift {
namespace {

// Steps: "wN" ends the last write of file N (on volume 1 unless N >= 100: volume 2); "cN"
// commits it. The expected text lists the files whose commit synced, "sN" each, and "fN"
// where the volume's sync failed and the file alone was synced.
struct Case {
    const char* name;
    std::vector<std::string> steps;
    std::string expected;
    bool volumeSyncFails = false;
};

std::string SyncsOf(const Case& c) {
    std::string synced;
    int current = -1;
    posix::WriteLedger ledger([&](int) { return !c.volumeSyncFails && (synced += "s" + std::to_string(current), true); },
                       [&](int) { return synced += "f" + std::to_string(current), true; });
    std::vector<std::uint64_t> written(200, 0);
    for (const std::string& step : c.steps) {
        const int file = std::stoi(step.substr(1));
        if (step[0] == 'w') {
            written[file] = ledger.NoteWritten();
        } else {
            current = file;
            EXPECT_TRUE(ledger.MakeDurable(file, file >= 100 ? 2 : 1, written[file])) << c.name << " " << step;
        }
    }
    return synced;
}

TEST(WriteLedger, OneSyncCoversEveryFileWrittenBeforeItBegan) {
    const Case cases[] = {
        {"files written ahead of their names: one sync", {"w1", "w2", "w3", "c1", "c2", "c3"}, "s1"},
        {"a file written after the sync needs the next", {"w1", "w2", "c1", "w3", "c2", "c3"}, "s1s3"},
        {"each file named at once: one sync each", {"w1", "c1", "w2", "c2"}, "s1s2"},
        {"a file with nothing written needs none", {"c1", "w2", "c2", "c3"}, "s2"},
        {"another volume has its own syncs", {"w1", "w100", "c1", "c100", "w2", "c2"}, "s1s100s2"},
        {"a sync of the other volume covers nothing here", {"w1", "w100", "c100", "c1"}, "s100s1"},
        {"where the volume cannot be synced, each file is",
         {"w1", "w2", "c1", "c2"},
         "f1f2",
         true},
    };
    for (const Case& c : cases) EXPECT_EQ(SyncsOf(c), c.expected) << c.name;
}

}  // namespace
}  // namespace vormlift
