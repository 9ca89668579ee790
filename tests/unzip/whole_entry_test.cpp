// Deflated entries inflated whole (libdeflate) and stored entries copied in blocks, against the
// same entries streamed: the same files, the same refusals, nothing left behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_file_system.h"
#include "unzip/archive_unpacker.h"
#include "unzip/whole_entry_inflater.h"
#include "unzip/zip_fixtures.h"

namespace vormlift {
namespace {

using namespace testing;

std::string P(const std::string& relative) { return FakeFileSystem::P(relative); }

constexpr std::uint64_t kStreamEverything = 0;
constexpr std::uint64_t kAmpleBudget = 64 << 20;

// What one unpacking left: its result, every file with its content, what it asked the file
// system for, and the reads of the archive.
struct Outcome {
    bool result = false;
    std::map<std::string, std::string> tree;
    std::vector<std::string> attempts;
    std::vector<std::string> log;
    int openOutputs = 0;
    std::vector<std::uint64_t> reads;  // the offsets read in the archive
};

Outcome Unpack(const std::string& fixture, std::uint64_t budget, unsigned workers) {
    FakeFileSystem files;
    files.AddDirectory(P("out"));
    files.AddFile(P("u.zip"), Text(LoadFixture(fixture)));
    Outcome outcome;
    std::mutex mutex;
    files.onRead = [&](const std::string&, std::uint64_t offset) {
        std::lock_guard<std::mutex> lock(mutex);
        outcome.reads.push_back(offset);
    };
    ArchiveUnpacker unpacker(files, P("u.zip"), P("out") + kPathSeparator);
    unpacker.SetWholeEntryBudget(budget);
    outcome.result = unpacker.Run(workers);
    for (const std::string& path : files.Listing(P("out")))
        outcome.tree[path] = path.back() == '/' ? std::string() : files.Content(P("out/" + path));
    outcome.attempts = files.attempts;
    outcome.log = files.log;
    outcome.openOutputs = files.OpenOutputFiles();
    return outcome;
}

TEST(WholeEntries, LeaveWhatStreamingLeavesOnSoundAndDamagedArchives) {
    // `unpacks`: whether the archive unpacks completely (streamed and whole alike).
    struct Case {
        const char* fixture;
        bool unpacks;
    } cases[] = {
        {"methods.zip", true},
        {"blocks.zip", true},
        {"action/tree.zip", true},
        {"late/trailing_bytes.zip", true},  // bytes after the stream end, inside its data
        {"damaged/stored_byte_flipped.zip", false},
        {"damaged/stored_compressed_smaller.zip", false},
        {"damaged/stored_compressed_larger.zip", false},
        {"damaged/deflated_crc_mismatch.zip", false},
        {"damaged/deflated_size_smaller.zip", false},
        {"damaged/deflated_size_larger.zip", false},
        {"damaged/deflate_truncated.zip", false},
        {"damaged/deflate_corrupt.zip", false},
        {"late/size_smaller.zip", false},
        {"late/size_smaller_by_one.zip", false},
        {"late/size_larger.zip", false},
        {"late/cut_half.zip", false},
        // Cut where the stream has given all its bytes: the size and CRC-32 hold, and so the
        // stream is taken, whole or streamed.
        {"late/cut_last_byte.zip", true},
        {"late/cut_matching_crc.zip", true},
        {"late/compressed_past_end.zip", false},
        {"late/too_far_at_512.zip", false},
        {"late/invalid_at_40960.zip", false},
        {"late/flipped_00.zip", false},
        {"late/flipped_07.zip", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        for (const unsigned workers : {1u, 3u}) {
            const Outcome streamed = Unpack(c.fixture, kStreamEverything, workers);
            const Outcome whole = Unpack(c.fixture, kAmpleBudget, workers);
            EXPECT_EQ(streamed.result, c.unpacks) << workers;
            EXPECT_EQ(whole.result, streamed.result) << workers;
            EXPECT_EQ(whole.tree, streamed.tree) << workers;
            EXPECT_EQ(whole.log, streamed.log) << workers;
            if (workers == 1) {
                EXPECT_EQ(whole.attempts, streamed.attempts);
            }
            EXPECT_EQ(whole.openOutputs, 0) << workers;
        }
    }
}

TEST(WholeEntries, ASoundEntryIsReadInOneReadAndALargerOneStreamedBeyondTheBudget) {
    // big.bin of trailing_bytes.zip: 300,000 bytes, its data in many blocks when streamed.
    const std::string fixture = "late/trailing_bytes.zip";
    FakeFileSystem files;
    files.AddFile(P("x.zip"), Text(LoadFixture(fixture)));
    CUnzipFile reader(files);
    reader.OpenArchive(P("x.zip"));
    const ZipEntryData data = reader.LocateEntryData();
    ASSERT_GT(data.compressedSize, 3u * 16384);
    // Reads of the entry's data after its first block, as a stream fetches them.
    const auto laterBlocks = [&data](const Outcome& outcome) {
        return std::count_if(outcome.reads.begin(), outcome.reads.end(), [&data](std::uint64_t offset) {
            return offset > data.position && offset < data.position + data.compressedSize &&
                   (offset - data.position) % 16384 == 0;
        });
    };

    const Outcome streamed = Unpack(fixture, kStreamEverything, 1);
    const Outcome whole = Unpack(fixture, kAmpleBudget, 1);
    const Outcome tight = Unpack(fixture, data.compressedSize + data.size, 1);  // 16 bytes short
    ASSERT_TRUE(streamed.result && whole.result && tight.result);
    EXPECT_EQ(whole.tree, streamed.tree);
    EXPECT_EQ(tight.tree, streamed.tree);
    EXPECT_EQ(laterBlocks(whole), 0);
    EXPECT_GE(laterBlocks(streamed), 3);
    EXPECT_EQ(tight.reads, streamed.reads);
}

// The inflater alone on the first entry of a fixture.
const unsigned char* InflateFirst(WholeEntryInflater& inflater, FakeFileSystem& files, const std::string& fixture,
                                  ZipEntryData& data) {
    files.AddFile(P("x.zip"), Text(LoadFixture(fixture)));
    CUnzipFile reader(files);
    reader.OpenArchive(P("x.zip"));
    data = reader.LocateEntryData();
    std::unique_ptr<InputFile> archive = files.OpenForReading(P("x.zip"));
    return inflater.Inflate(*archive, data);
}

TEST(WholeEntries, TheInflaterGivesOnlyExactlyTheRecordedBytes) {
    struct Case {
        const char* fixture;
        bool inflated;
    } cases[] = {
        {"late/trailing_bytes.zip", true},  {"late/size_smaller.zip", false},
        {"late/size_larger.zip", false},    {"late/cut_matching_crc.zip", false},
        {"late/flipped_03.zip", false},     {"late/compressed_past_end.zip", false},
        {"late/cut_last_byte.zip", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        FakeFileSystem files;
        WholeEntryInflater inflater(kAmpleBudget);
        ZipEntryData data;
        const unsigned char* bytes = InflateFirst(inflater, files, c.fixture, data);
        EXPECT_EQ(bytes != nullptr, c.inflated);
        if (bytes == nullptr) continue;
        // The bytes the stream gives read one by one.
        CUnzipFile reader(files);
        reader.OpenArchive(P("x.zip"));
        reader.OpenEntry();
        EntryRead read;
        ReadEntryTo(reader, read);
        EXPECT_EQ(Bytes(bytes, bytes + data.size), read.data);
    }
}

TEST(WholeEntries, AnEntryOverTheBudgetIsLeftToTheStream) {
    FakeFileSystem files;
    WholeEntryInflater inflater(1000);
    ZipEntryData data;
    EXPECT_EQ(InflateFirst(inflater, files, "late/trailing_bytes.zip", data), nullptr);
    EXPECT_FALSE(inflater.Fits(data));
    data.compressedSize = 400;
    data.size = 584;
    EXPECT_TRUE(inflater.Fits(data));  // with the 16 bytes read past the data
    data.size = 585;
    EXPECT_FALSE(inflater.Fits(data));
    WholeEntryInflater roomy(kAmpleBudget);
    data.compressedSize = 1;
    data.size = 1033;  // more than deflate can make of one byte
    EXPECT_FALSE(roomy.Fits(data));
    data.size = 1032;
    EXPECT_TRUE(roomy.Fits(data));
    data.compressedSize = ~std::uint64_t{0};  // no sum wraps around
    data.size = 2;
    EXPECT_FALSE(inflater.Fits(data));
}

}  // namespace
}  // namespace vormlift
