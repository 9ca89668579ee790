#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "fakes/fake_file_system.h"
#include "unzip/zip_fixtures.h"
#include "unzip/unzip_file.h"
#include "unzip/zip_exception.h"

namespace vormlift {
namespace {

using namespace testing;

enum class Stage { None, Open, Name, OpenEntry, Read, Close, Next };

const char* StageName(Stage stage) {
    static const char* const names[] = {"none", "open", "name", "open entry", "read", "close", "next"};
    return names[static_cast<int>(stage)];
}

// What a full walk of an archive got: the entries' data up to the failure, where it failed.
struct Walk {
    Stage stage = Stage::None;
    std::size_t entriesDone = 0;  // entries read and closed before the failure
    int cause = 0;
    std::string path;
    std::vector<std::string> names;
    std::vector<EntryRead> entries;
};

Walk WalkArchive(const Bytes& archive) {
    FakeFileSystem files;
    files.AddFile("x.zip", Text(archive));
    CUnzipFile reader(files);
    Walk walk;
    Stage stage = Stage::Open;
    try {
        reader.OpenArchive("x.zip");
        // An archive without entries has no current entry to walk from.
        if (reader.EntryCount() > 0) do {
            stage = Stage::Name;
            walk.names.push_back(CurrentName(reader));
            stage = Stage::OpenEntry;
            reader.OpenEntry();
            stage = Stage::Read;
            walk.entries.emplace_back();
            ReadEntryTo(reader, walk.entries.back());
            stage = Stage::Close;
            reader.CloseEntry();
            ++walk.entriesDone;
            stage = Stage::Next;
        } while (reader.NextEntry());
        reader.CloseArchive();
    } catch (const CZipException& e) {
        walk.stage = stage;
        walk.cause = e.Cause();
        walk.path = e.ArchivePath();
    }
    return walk;
}

Walk WalkFixture(const std::string& name) { return WalkArchive(LoadFixture(name)); }

TEST(DamagedArchives, FailAtTheStepThatFindsTheDamage) {
    // base.zip holds a.txt (stored) and b.txt (deflated), both the text-5000 payload;
    // each fixture breaks one rule. `cause` 0: no failure. `done`: entries read and closed
    // before the failure.
    struct Case {
        const char* fixture;
        Stage stage;
        int cause;
        std::size_t done;
    } cases[] = {
        {"damaged/no_end_record.zip", Stage::Open, CZipException::kBadArchive, 0},
        {"damaged/end_record_truncated.zip", Stage::Open, CZipException::kBadArchive, 0},
        {"damaged/this_disk_1.zip", Stage::Open, CZipException::kBadArchive, 0},
        {"damaged/directory_disk_1.zip", Stage::Open, CZipException::kBadArchive, 0},
        {"damaged/entry_count_mismatch.zip", Stage::Open, CZipException::kBadArchive, 0},
        {"damaged/directory_overlaps_end.zip", Stage::Open, CZipException::kBadArchive, 0},
        {"damaged/directory_end_wraps.zip", Stage::Open, CZipException::kBadArchive, 0},
        {"damaged/bad_central_signature_first.zip", Stage::Open, CZipException::kBadArchive, 0},
        // The end record one byte before the search reaches.
        {"comment_65514.zip", Stage::Open, CZipException::kBadArchive, 0},
        {"damaged/bad_central_signature_second.zip", Stage::Next, CZipException::kBadArchive, 1},
        {"damaged/central_record_past_end.zip", Stage::Next, CZipException::kBadArchive, 1},
        {"damaged/name_past_end.zip", Stage::Name, CZipException::kBadArchive, 1},
        {"damaged/bad_local_signature.zip", Stage::OpenEntry, CZipException::kBadArchive, 0},
        {"damaged/local_method_mismatch.zip", Stage::OpenEntry, CZipException::kBadArchive, 0},
        {"damaged/unsupported_method.zip", Stage::OpenEntry, CZipException::kBadArchive, 1},
        {"damaged/local_crc_mismatch.zip", Stage::OpenEntry, CZipException::kBadArchive, 0},
        {"damaged/local_compressed_size_mismatch.zip", Stage::OpenEntry, CZipException::kBadArchive, 1},
        {"damaged/local_size_mismatch.zip", Stage::OpenEntry, CZipException::kBadArchive, 1},
        {"damaged/local_name_length_mismatch.zip", Stage::OpenEntry, CZipException::kBadArchive, 0},
        {"damaged/local_header_past_end.zip", Stage::OpenEntry, CZipException::kBadArchive, 1},
        {"damaged/stored_data_past_end.zip", Stage::Read, CZipException::kBadArchive, 0},
        {"damaged/stored_compressed_smaller.zip", Stage::Read, CZipException::kBadArchive, 0},
        {"damaged/deflate_corrupt.zip", Stage::Read, CZipException::kDataError, 1},
        {"damaged/deflate_truncated.zip", Stage::Read, CZipException::kBufferError, 1},
        {"damaged/deflated_crc_mismatch.zip", Stage::Close, CZipException::kBadCrc, 1},
        {"damaged/stored_byte_flipped.zip", Stage::Close, CZipException::kBadCrc, 0},
        {"damaged/deflated_size_smaller.zip", Stage::Close, CZipException::kBadCrc, 1},
        {"damaged/deflated_size_larger.zip", Stage::None, 0, 2},
        {"damaged/local_descriptor_flag_only.zip", Stage::None, 0, 2},
        // An archive without entries, the end record alone (at 0, or after data in front).
        {"no_entries.zip", Stage::None, 0, 0},
        {"no_entries_prefixed.zip", Stage::None, 0, 0},
    };
    for (const auto& c : cases) {
        const Walk walk = WalkFixture(c.fixture);
        EXPECT_EQ(StageName(walk.stage), StageName(c.stage)) << c.fixture;
        EXPECT_EQ(walk.cause, c.cause) << c.fixture;
        EXPECT_EQ(walk.entriesDone, c.done) << c.fixture;
        if (c.stage != Stage::None) {
            EXPECT_EQ(walk.path, "x.zip") << c.fixture;
        }
    }
}

// CheckCentralDirectory on a fixture: the declared total, or -1 when it refused the archive
// with `refusal`.
std::int64_t CheckDirectoryOf(const std::string& fixture, int refusal) {
    FakeFileSystem files;
    files.AddFile("x.zip", Text(LoadFixture(fixture)));
    CUnzipFile reader(files);
    reader.OpenArchive("x.zip");
    try {
        return static_cast<std::int64_t>(reader.CheckCentralDirectory());
    } catch (const CZipException& e) {
        EXPECT_EQ(e.Cause(), refusal) << fixture;
        return -1;
    }
}

TEST(DamagedArchives, DirectoryTestFindsHiddenAndSharedEntriesThatTheWalkReads) {
    // `walked`: entries the walk reads and closes one by one before it ends or fails; those
    // that end without failure unpack far more than the archive holds or hide entries.
    struct Case {
        const char* fixture;
        std::int64_t declared;  // -1: refused
        Stage walkFailure;
        std::size_t walked;
        int refusal = CZipException::kBadArchive;  // with a declared -1: entries that share data are told apart
    } cases[] = {
        {"base.zip", 10000, Stage::None, 2},
        {"methods_prefixed.zip", 2 * (0 + 1 + 1024 + 5000 + 200000), Stage::None, 11},
        {"infozip_adjusted_prefix.zip", 5000 + 200000 + 1024, Stage::None, 4},
        {"zipfile_descriptors.zip", 2 * (5000 + 200000 + 1024), Stage::None, 8},
        {"infozip_piped.zip", 5000 + 200000 + 1024, Stage::None, 4},  // data descriptors after the data
        {"damaged/count_below_records.zip", -1, Stage::None, 2},
        {"damaged/count_above_records.zip", -1, Stage::Next, 5},
        {"damaged/shared_local_header.zip", -1, Stage::None, 20, CZipException::kOverlap},
        {"damaged/chained_overlap.zip", -1, Stage::None, 3, CZipException::kOverlap},
        {"damaged/local_extra_overlap.zip", -1, Stage::None, 2, CZipException::kOverlap},  // b.txt lies in a.txt's local extra field
        {"no_entries.zip", 0, Stage::None, 0},
        {"no_entries_prefixed.zip", 0, Stage::None, 0},
        {"damaged/data_into_directory.zip", -1, Stage::None, 2, CZipException::kOverlap},
        {"damaged/stored_compressed_larger.zip", -1, Stage::None, 2, CZipException::kOverlap},
        {"damaged/bad_central_signature_second.zip", -1, Stage::Next, 1},
        {"damaged/central_record_past_end.zip", -1, Stage::Next, 1},
        {"damaged/name_past_end.zip", -1, Stage::Name, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckDirectoryOf(c.fixture, c.refusal), c.declared) << c.fixture;
        const Walk walk = WalkFixture(c.fixture);
        EXPECT_EQ(StageName(walk.stage), StageName(c.walkFailure)) << c.fixture;
        EXPECT_EQ(walk.entriesDone, c.walked) << c.fixture;
    }
    // Twenty times the same 100,000 zeros out of one local header.
    const Walk shared = WalkFixture("damaged/shared_local_header.zip");
    for (const EntryRead& entry : shared.entries) EXPECT_EQ(entry.data, Bytes(100000, 0));
}

TEST(DamagedArchives, DirectoryTestLeavesTheCurrentEntry) {
    FakeFileSystem files;
    files.AddFile("x.zip", Text(LoadFixture("base.zip")));
    CUnzipFile reader(files);
    reader.OpenArchive("x.zip");
    ASSERT_TRUE(reader.NextEntry());
    EXPECT_EQ(reader.CheckCentralDirectory(), 10000u);
    EXPECT_EQ(CurrentName(reader), "b.txt");
    EXPECT_FALSE(reader.NextEntry());
    CUnzipFile closed(files);
    try {
        closed.CheckCentralDirectory();
        ADD_FAILURE() << "no archive is open";
    } catch (const CZipException& e) {
        EXPECT_EQ(e.Cause(), CZipException::kNoEntry);
    }
}

TEST(DamagedArchives, CrcIsTestedOnlyAfterEveryByteWasDelivered) {
    const Bytes text = LoadFixture("payloads/text-5000.bin");

    // The data are right and all delivered; only the recorded CRC-32 is wrong.
    Walk walk = WalkFixture("damaged/deflated_crc_mismatch.zip");
    ASSERT_EQ(walk.entries.size(), 2u);
    EXPECT_EQ(walk.entries[1].data, text);

    // One flipped byte of stored data comes through as it is, then the CRC-32 fails.
    walk = WalkFixture("damaged/stored_byte_flipped.zip");
    ASSERT_EQ(walk.entries.size(), 1u);
    Bytes flipped = text;
    flipped[4000] ^= 0x20;
    EXPECT_EQ(walk.entries[0].data, flipped);

    // A central size below the stream's: output stops at that size and the CRC-32 of the
    // shorter data fails.
    walk = WalkFixture("damaged/deflated_size_smaller.zip");
    ASSERT_EQ(walk.entries.size(), 2u);
    EXPECT_EQ(walk.entries[1].data, Bytes(text.begin(), text.begin() + 4900));

    // A central size above the stream's: the entry ends at the stream end, untested.
    walk = WalkFixture("damaged/deflated_size_larger.zip");
    ASSERT_EQ(walk.entries.size(), 2u);
    EXPECT_EQ(walk.entries[1].data, text);
    EXPECT_EQ(walk.entries[1].chunkSizes.back(), 5000u % 512);
}

TEST(DamagedArchives, TruncatedDeflateDataDeliversOnlyWhatItHolds) {
    const Bytes text = LoadFixture("payloads/text-5000.bin");
    const Walk walk = WalkFixture("damaged/deflate_truncated.zip");
    ASSERT_EQ(walk.entries.size(), 2u);
    const Bytes& got = walk.entries[1].data;
    EXPECT_LT(got.size(), text.size());
    EXPECT_EQ(got, Bytes(text.begin(), text.begin() + got.size()));
}

TEST(DamagedArchives, SearchFindsTheEndRecordAcrossChunkBorders) {
    // Comments of these lengths put the end record's signature on or across the borders
    // of the 1028-byte chunks that the search reads backwards from the end of the file.
    const Bytes base = LoadFixture("base.zip");
    for (std::size_t length : {0, 1, 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 2025, 2026, 2027,
                               2028, 2029, 2030, 2031, 2032, 30000, 65513}) {
        Bytes archive = base;
        Put16(archive, archive.size() - 2, static_cast<std::uint32_t>(length));
        archive.insert(archive.end(), length, 'c');
        const Walk walk = WalkArchive(archive);
        EXPECT_EQ(StageName(walk.stage), StageName(Stage::None)) << "comment length " << length;
        EXPECT_EQ(walk.names.size(), 2u) << "comment length " << length;
    }
}

TEST(DamagedArchives, FilesTooShortOrWithFalseSignaturesAreNoArchives) {
    const Bytes base = LoadFixture("base.zip");
    Bytes falseSignature = base;
    // The hit nearest the end wins: a signature inside the comment hides the real record.
    const char comment[] = "comment PK\x05\x06 with a signature";
    Put16(falseSignature, falseSignature.size() - 2, sizeof comment - 1);
    falseSignature.insert(falseSignature.end(), comment, comment + sizeof comment - 1);
    Bytes signatureAtEnd = base;
    signatureAtEnd.insert(signatureAtEnd.end(), {'P', 'K', 5, 6});
    const Bytes cases[] = {
        {},
        {'P', 'K', 5, 6},
        {'x', 'P', 'K', 5, 6},
        Bytes(base.end() - 22, base.end()),
        falseSignature,
        signatureAtEnd,
    };
    for (const Bytes& archive : cases) {
        const Walk walk = WalkArchive(archive);
        EXPECT_EQ(StageName(walk.stage), StageName(Stage::Open)) << archive.size() << " bytes";
        EXPECT_EQ(walk.cause, CZipException::kBadArchive) << archive.size() << " bytes";
    }
}

TEST(DamagedArchives, EntryDatesThatCannotBeConvertedRaiseInvalidArgument) {
    const Bytes base = LoadFixture("base.zip");
    const std::size_t directory = Get32(base, base.size() - 22 + 16);
    const std::size_t secondRecord = directory + 46 + 5;
    const std::uint32_t date2021_07_15 = ((2021 - 1980) << 9) | (7 << 5) | 15;
    const std::uint32_t noon = 12 << 11;
    for (std::size_t record : {directory, secondRecord}) {
        Bytes archive = base;
        Put32(archive, record + 12, (date2021_07_15 << 16) | (24 << 11));  // hour 24
        FakeFileSystem files;
        files.AddFile("d.zip", Text(archive));
        CUnzipFile reader(files);
        if (record == directory) {
            EXPECT_THROW(reader.OpenArchive("d.zip"), std::invalid_argument);
        } else {
            reader.OpenArchive("d.zip");
            EXPECT_THROW(reader.NextEntry(), std::invalid_argument);
        }
    }
    Bytes archive = base;
    Put32(archive, directory + 12, (date2021_07_15 << 16) | noon);
    EXPECT_EQ(StageName(WalkArchive(archive).stage), StageName(Stage::None));
}

}  // namespace
}  // namespace vormlift
