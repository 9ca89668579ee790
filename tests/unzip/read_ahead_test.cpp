// Inflating ahead must be invisible: for every fixture, and for a read failure injected at
// every offset the reader reads, a walk with read-ahead gets the same bytes, the same result
// of every call and the same failure at the same call as a walk that inflates in steps.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>

#include "fakes/fake_file_system.h"
#include "unzip/zip_fixtures.h"
#include "unzip/unzip_file.h"
#include "unzip/zip_exception.h"

namespace vormlift {
namespace {

using namespace testing;

// Everything a caller can observe, one event per call. After an entry's last chunk two more
// reads show what the reader does once an entry is used up.
struct Trace {
    std::vector<std::string> events;
    Bytes data;
};

// Where the one read that fails starts, if one fails.
using FailingRead = std::optional<std::uint64_t>;

Trace Walk(const Bytes& archive, bool readAhead, FailingRead failingRead, std::set<std::uint64_t>* offsets) {
    FakeFileSystem files;
    files.AddFile("a.zip", Text(archive));
    if (failingRead) files.FailReadAt("a.zip", *failingRead, 23);
    if (offsets != nullptr) {
        files.onRead = [offsets](const std::string&, std::uint64_t offset) { offsets->insert(offset); };
    }
    Trace trace;
    {
        CUnzipFile reader(files);
        reader.SetReadAhead(readAhead);
        try {
            reader.OpenArchive("a.zip");
            do {
                trace.events.push_back("entry " + CurrentName(reader));
                reader.OpenEntry();
                unsigned char chunk[CUnzipFile::kReadChunkSize];
                std::uint32_t got = 0;
                int extra = 0;
                do {
                    got = reader.ReadEntry(chunk);
                    trace.events.push_back("read " + std::to_string(got));
                    trace.data.insert(trace.data.end(), chunk, chunk + got);
                    if (got < CUnzipFile::kReadChunkSize) ++extra;
                } while (extra < 3);
                reader.CloseEntry();
                trace.events.push_back("closed");
            } while (reader.NextEntry());
            reader.CloseArchive();
        } catch (const CZipException& e) {
            trace.events.push_back("cause " + std::to_string(e.Cause()));
        } catch (const FileError& e) {
            trace.events.push_back("file error " + std::to_string(e.Code()));
        } catch (const std::invalid_argument&) {
            trace.events.push_back("invalid argument");
        }
    }
    return trace;
}

void ExpectSameWalks(const Bytes& archive, const std::string& what, FailingRead failingRead = std::nullopt) {
    const Trace steps = Walk(archive, false, failingRead, nullptr);
    const Trace ahead = Walk(archive, true, failingRead, nullptr);
    EXPECT_EQ(ahead.events, steps.events) << what;
    EXPECT_TRUE(ahead.data == steps.data) << what;
}

std::vector<std::string> FixtureNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(std::filesystem::u8path(FixturePath(folder)))) {
        if (item.path().extension() == ".zip") names.push_back(folder + kPathSeparator + item.path().filename().u8string());
    }
    return names;
}

TEST(ReadAhead, EveryFixtureReadsAsInSteps) {
    std::vector<std::string> fixtures;
    for (const char* folder : {".", "damaged", "late", "action"}) {
        const auto names = FixtureNames(folder);
        fixtures.insert(fixtures.end(), names.begin(), names.end());
    }
    ASSERT_GT(fixtures.size(), 60u);
    for (const std::string& fixture : fixtures) ExpectSameWalks(LoadFixture(fixture), fixture);
}

TEST(ReadAhead, LateDamageLiesBeyondWhatInflatingAheadHoldsBack) {
    // The walks above say something about starting over in steps only if read-ahead got
    // further than it holds back (64 chunks) before the damage showed; a few fixtures are
    // damaged early on purpose.
    const std::set<std::string> early = {"cut_at_block.zip", "cut_after_block.zip", "invalid_at_512.zip",
                                         "invalid_at_1024.zip", "cut_at_512.zip", "cut_at_1024.zip",
                                         "too_far_at_512.zip", "cut_matching_crc.zip"};
    for (const std::string& fixture : FixtureNames("late")) {
        const Trace ahead = Walk(LoadFixture(fixture), true, {}, nullptr);
        std::size_t fullChunks = 0;
        while (fullChunks + 1 < ahead.events.size() && ahead.events[fullChunks + 1] == "read 512") ++fullChunks;
        const bool isEarly = early.count(std::filesystem::u8path(fixture).filename().u8string()) != 0;
        EXPECT_EQ(fullChunks > 64, !isEarly) << fixture << ": " << fullChunks << " full chunks";
    }
}

TEST(ReadAhead, ReadFailuresShowAtTheSameCallWhereverTheyHappen) {
    for (const char* fixture : {"methods.zip", "blocks.zip", "late/flipped_03.zip", "late/cut_at_two_blocks.zip",
                                "late/size_larger.zip", "late/size_smaller.zip", "late/compressed_past_end.zip",
                                "late/trailing_bytes.zip", "zipfile_descriptors.zip"}) {
        const Bytes archive = LoadFixture(fixture);
        std::set<std::uint64_t> offsets;
        Walk(archive, false, {}, &offsets);
        std::set<std::uint64_t> aheadOffsets;
        Walk(archive, true, {}, &aheadOffsets);
        offsets.insert(aheadOffsets.begin(), aheadOffsets.end());
        ASSERT_GT(offsets.size(), 3u) << fixture;
        for (const std::uint64_t offset : offsets) {
            ExpectSameWalks(archive, std::string(fixture) + " failing at " + std::to_string(offset), offset);
        }
    }
}

}  // namespace
}  // namespace vormlift
