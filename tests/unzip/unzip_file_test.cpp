/*
 * Checks CUnzipFile, which reads ZIP archives through a FileSystem, against fixture archives
 * placed in a FakeFileSystem. Most tests follow the call order the reader expects: OpenArchive
 * makes the first entry current, then for each entry GetEntryInfo, OpenEntry, ReadEntry until a
 * short chunk, and CloseEntry, with NextEntry moving on and CloseArchive ending. ExpectEntriesRead
 * compares every entry's name, method, sizes, CRC-32, flag bit 3 and chunk pattern with payload
 * files. Other tests cover name buffers, ZIP64 records built by SparseZip64, sparse files past 4
 * GiB, and the causes and paths of CZipException and FileError.
 */
#include "unzip/unzip_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <stdexcept>

#include "fakes/fake_file_system.h"
#include "unzip/zip_fixtures.h"
#include "unzip/zip_exception.h"

namespace vormlift {
namespace {

using namespace testing;

// One entry as a fixture holds it: the payload's file under payloads/, or null for a
// directory entry.
struct ExpectedEntry {
    // The name exactly as CurrentName returns it, compared as a string.
    const char* name;
    const char* payload;
    // ZIP method code: 0 for stored, 8 for deflated.
    std::uint32_t method;
};

// Walks the whole archive in order and matches entry i with expected[i]. `descriptors` says
// whether file entries must carry flag bit 3, meaning their sizes follow the data; directory
// entries are always expected without it.
void ExpectEntriesRead(const std::string& archive, const std::vector<ExpectedEntry>& expected,
                       bool descriptors) {
    SCOPED_TRACE(archive);
    FakeFileSystem files;
    files.AddFile(archive, Text(LoadFixture(archive)));
    CUnzipFile reader(files);
    reader.OpenArchive(archive);
    EXPECT_EQ(reader.EntryCount(), expected.size());
    std::size_t index = 0;
    // A do-while loop because OpenArchive already leaves the first entry current, so the body runs
    // once before NextEntry is first called.
    do {
        // Stops the walk before indexing past the list when the archive holds more entries than
        // expected.
        ASSERT_LT(index, expected.size());
        const ExpectedEntry& entry = expected[index++];
        SCOPED_TRACE(entry.name);
        ASSERT_EQ(CurrentName(reader), entry.name);
        // A directory entry is compared with an empty payload, so its expected size is 0 and its
        // expected CRC-32 is zlib's value for no bytes, 0.
        const Bytes payload = entry.payload ? LoadFixture(std::string("payloads/") + entry.payload) : Bytes();
        ZipEntryInfo info;
        reader.GetEntryInfo(info);
        EXPECT_EQ(info.m_nMethod, entry.method);
        EXPECT_EQ(info.m_nUncompressedSize, payload.size());
        EXPECT_EQ(info.m_nCrc32, crc32(0, payload.data(), static_cast<uInt>(payload.size())));
        // Bit 3 (value 8) of the general purpose flags marks sizes and CRC written in a data
        // descriptor after the data.
        EXPECT_EQ((info.m_nFlags & 8) != 0, descriptors && entry.payload != nullptr);

        reader.OpenEntry();
        EntryRead read;
        ReadEntryTo(reader, read);
        EXPECT_EQ(read.data, payload);
        // Full chunks, then one shorter chunk: empty when the size is a multiple of 512.
        ASSERT_EQ(read.chunkSizes.size(), payload.size() / 512 + 1);
        // For 5000 bytes: 9 chunks of 512 (4608 bytes), then one of 392, so 10 sizes in all; for
        // 1024 bytes: 512, 512, then 0.
        EXPECT_EQ(read.chunkSizes.back(), payload.size() % 512);
        EXPECT_NO_THROW(reader.CloseEntry());
    } while (reader.NextEntry());
    // Together with the assertion inside the loop, this proves the archive held neither more nor
    // fewer entries than listed.
    EXPECT_EQ(index, expected.size());
    reader.CloseArchive();
    EXPECT_FALSE(reader.IsArchiveOpen());
}

// A directory entry, then the same payload files once stored and once deflated, so both methods
// are checked against identical content.
const std::vector<ExpectedEntry> kMethodsEntries = {
    {"stored/", nullptr, 0},
    {"stored/empty.bin", "empty.bin", 0},
    {"stored/one.bin", "one.bin", 0},
    {"stored/exact-1024.bin", "exact-1024.bin", 0},
    {"stored/text-5000.bin", "text-5000.bin", 0},
    {"stored/mixed-200000.bin", "mixed-200000.bin", 0},
    {"deflated/empty.bin", "empty.bin", 8},
    {"deflated/one.bin", "one.bin", 8},
    {"deflated/exact-1024.bin", "exact-1024.bin", 8},
    {"deflated/text-5000.bin", "text-5000.bin", 8},
    {"deflated/mixed-200000.bin", "mixed-200000.bin", 8},
};

TEST(CUnzipFile, ReadsStoredAndDeflatedEntriesInChunks) {
    ExpectEntriesRead("methods.zip", kMethodsEntries, false);
    // One payload both stored and deflated.
    ExpectEntriesRead("blocks.zip", {{"stored.bin", "mixed-20000.bin", 0}, {"deflated.bin", "mixed-20000.bin", 8}},
                      false);
}

TEST(CUnzipFile, ReadsArchivesBehindOtherData) {
    // 1000 bytes in front, offsets not adjusted: the reader derives the prefix length.
    ExpectEntriesRead("methods_prefixed.zip", kMethodsEntries, false);
    // Offsets adjusted to the data in front (zip -A): the prefix length is 0.
    ExpectEntriesRead("infozip_adjusted_prefix.zip",
                      {{"text-5000.bin", "text-5000.bin", 8},
                       {"mixed-200000.bin", "mixed-200000.bin", 8},
                       {"exact-1024.bin", "exact-1024.bin", 8},
                       {"empty.bin", "empty.bin", 0}},
                      false);
}

TEST(CUnzipFile, TakesSizesFromTheCentralDirectoryWhenLocalHeadersDeferThem) {
    // With descriptors true, every non-directory entry here must have bit 3 set, and its size and
    // CRC-32 must still match the payload.
    ExpectEntriesRead("zipfile_descriptors.zip",
                      {{"stored/text-5000.bin", "text-5000.bin", 0},
                       {"stored/mixed-200000.bin", "mixed-200000.bin", 0},
                       {"stored/exact-1024.bin", "exact-1024.bin", 0},
                       {"stored/empty.bin", "empty.bin", 0},
                       {"deflated/text-5000.bin", "text-5000.bin", 8},
                       {"deflated/mixed-200000.bin", "mixed-200000.bin", 8},
                       {"deflated/exact-1024.bin", "exact-1024.bin", 8},
                       {"deflated/empty.bin", "empty.bin", 8}},
                      true);
    // The empty entry here is stored (method 0) while the others are deflated, yet it is still
    // expected to carry bit 3.
    ExpectEntriesRead("infozip_piped.zip",
                      {{"text-5000.bin", "text-5000.bin", 8},
                       {"mixed-200000.bin", "mixed-200000.bin", 8},
                       {"exact-1024.bin", "exact-1024.bin", 8},
                       {"empty.bin", "empty.bin", 0}},
                      true);
}

TEST(CUnzipFile, FindsTheEndRecordBehindLongComments) {
    // A long archive comment sits after the end record, so the reader has to search backwards past
    // it.
    ExpectEntriesRead("comment_60000.zip", {{"text-5000.bin", "text-5000.bin", 8}}, false);
    // The comment puts the end record exactly at the last position the search covers.
    ExpectEntriesRead("comment_65513.zip", {{"text-5000.bin", "text-5000.bin", 8}}, false);
}

// The reader returns every name unchanged, whether it contains traversal, absolute paths, drive
// letters, backslashes or is empty; refusing such names is left to the unpacker.
TEST(CUnzipFile, ReadsNamesThatAnUnpackerMustRefuse) {
    const std::vector<std::string> names = {
        "ok.txt", "docs/", "docs/readme.txt", "../evil.txt", "a/../../escape.txt", "/absolute.txt",
        "\\backslash-absolute.txt", "C:/drive.txt", "C:drive-relative.txt", "..\\evil-back.txt",
        "dir\\back\\slash.txt", "trailing-backslash\\", "\\\\server\\share\\unc.txt", "", "sub/..",
        "name:stream.txt"};
    FakeFileSystem files;
    files.AddFile("odd.zip", Text(LoadFixture("odd_names.zip")));
    CUnzipFile reader(files);
    reader.OpenArchive("odd.zip");
    std::vector<std::string> read;
    do {
        read.push_back(CurrentName(reader));
        reader.OpenEntry();
        EntryRead data;
        ReadEntryTo(reader, data);
        // Only a trailing '/' marks a directory: "docs/" expects no content, while
        // "trailing-backslash\\" expects "content of trailing-backslash\\" and the empty name
        // expects "content of ".
        const std::string expected = read.back().empty() || read.back().back() != '/' ? "content of " + read.back() : "";
        EXPECT_EQ(std::string(data.data.begin(), data.data.end()), expected);
        reader.CloseEntry();
    } while (reader.NextEntry());
    EXPECT_EQ(read, names);
}

TEST(CUnzipFile, CopiesNamesIntoBuffersOfEverySize) {
    FakeFileSystem files;
    files.AddFile("a.zip", Text(LoadFixture("base.zip")));  // first entry: "a.txt"
    CUnzipFile reader(files);
    reader.OpenArchive("a.zip");
    struct Case {
        std::size_t size;
        std::string expected;  // what the buffer holds, '#' where it was not written
    } cases[] = {
        {8, std::string("a.txt\0##", 8)},
        {6, std::string("a.txt\0", 6)},
        {5, "a.txt"},  // no room for the terminator: cut, not terminated
        {3, "a.t"},
        {0, ""},
    };
    for (const auto& c : cases) {
        // Filled with '#' so that every byte GetEntryInfo does not write stays visible.
        std::string buffer(8, '#');
        ZipEntryInfo info;
        // A zero size is passed together with a null buffer, checking that nothing is written
        // then.
        reader.GetEntryInfo(info, c.size ? buffer.data() : nullptr, c.size);
        EXPECT_EQ(buffer.substr(0, c.size), c.expected) << "buffer size " << c.size;
        EXPECT_EQ(buffer.substr(c.size), std::string(8 - c.size, '#')) << "buffer size " << c.size;
        // The reported length is always the full name's 5 bytes, whatever size the buffer has.
        EXPECT_EQ(info.m_nNameLength, 5u);
    }
}

TEST(CUnzipFile, NextEntryStopsAtTheLastEntryAndKeepsIt) {
    FakeFileSystem files;
    files.AddFile("a.zip", Text(LoadFixture("base.zip")));
    CUnzipFile reader(files);
    // With no archive open, NextEntry reports false instead of throwing.
    EXPECT_FALSE(reader.NextEntry());  // nothing open
    reader.OpenArchive("a.zip");
    EXPECT_EQ(CurrentName(reader), "a.txt");
    EXPECT_TRUE(reader.NextEntry());
    EXPECT_EQ(CurrentName(reader), "b.txt");
    // At the last entry NextEntry returns false and leaves that entry current, so a second call
    // changes nothing either.
    EXPECT_FALSE(reader.NextEntry());
    EXPECT_FALSE(reader.NextEntry());
    EXPECT_EQ(CurrentName(reader), "b.txt");
    // FirstEntry rewinds to the first entry without reopening the archive.
    reader.FirstEntry();
    EXPECT_EQ(CurrentName(reader), "a.txt");
    // A second OpenArchive while open changes nothing.
    reader.NextEntry();
    // The reader is already open, so this call keeps the current entry b.txt instead of rewinding.
    reader.OpenArchive("a.zip");
    EXPECT_EQ(CurrentName(reader), "b.txt");
}

TEST(CUnzipFile, OpenEntryClosesTheEntryStillOpen) {
    FakeFileSystem files;
    files.AddFile("a.zip", Text(LoadFixture("base.zip")));
    CUnzipFile reader(files);
    reader.OpenArchive("a.zip");
    reader.NextEntry();
    reader.OpenEntry();
    unsigned char chunk[512];
    // The second entry holds 5000 bytes, so the first read fills the whole 512-byte chunk.
    EXPECT_EQ(reader.ReadEntry(chunk), 512u);
    EXPECT_GT(reader.TrackedBlockCount(), 0u);
    // Reopening starts the entry again from its first byte.
    reader.OpenEntry();
    EntryRead read;
    ReadEntryTo(reader, read);
    EXPECT_EQ(read.data, LoadFixture("payloads/text-5000.bin"));
    reader.CloseEntry();
    // CloseEntry releases every tracked block that the reads left behind.
    EXPECT_EQ(reader.TrackedBlockCount(), 0u);
}

TEST(CUnzipFile, EntryOperationsWithoutAnEntryRaiseNoEntry) {
    FakeFileSystem files;
    files.AddFile("a.zip", Text(LoadFixture("base.zip")));
    unsigned char chunk[512];
    // Every failure must be a CZipException of cause kNoEntry whose archive path is the open
    // archive's path, or empty when none is open.
    auto expectNoEntry = [](const char* what, const std::function<void()>& operation, const std::string& path) {
        try {
            operation();
            ADD_FAILURE() << what << ": no exception";
        } catch (const CZipException& e) {
            EXPECT_EQ(e.Cause(), CZipException::kNoEntry) << what;
            EXPECT_EQ(e.ArchivePath(), path) << what;
        }
    };
    CUnzipFile reader(files);
    ZipEntryInfo info;
    expectNoEntry("OpenEntry before OpenArchive", [&] { reader.OpenEntry(); }, "");
    expectNoEntry("ReadEntry before OpenArchive", [&] { reader.ReadEntry(chunk); }, "");
    expectNoEntry("GetEntryInfo before OpenArchive", [&] { reader.GetEntryInfo(info); }, "");
    expectNoEntry("FirstEntry before OpenArchive", [&] { reader.FirstEntry(); }, "");
    // Closing with nothing open is allowed and raises nothing.
    EXPECT_NO_THROW(reader.CloseEntry());
    EXPECT_NO_THROW(reader.CloseArchive());

    reader.OpenArchive("a.zip");
    expectNoEntry("ReadEntry before OpenEntry", [&] { reader.ReadEntry(chunk); }, "a.zip");
    reader.OpenEntry();
    reader.CloseEntry();
    expectNoEntry("ReadEntry after CloseEntry", [&] { reader.ReadEntry(chunk); }, "a.zip");
    reader.OpenEntry();
    reader.CloseArchive();
    // CloseArchive also closed the entry opened just before it, and the archive path in later
    // errors is empty again.
    expectNoEntry("OpenEntry after CloseArchive", [&] { reader.OpenEntry(); }, "");
    expectNoEntry("ReadEntry after CloseArchive", [&] { reader.ReadEntry(chunk); }, "");
    EXPECT_FALSE(reader.NextEntry());
}

TEST(CUnzipFile, FileLayerFailuresPassThroughAsFileError) {
    const Bytes methods = LoadFixture("methods.zip");
    // The end record is 22 bytes long when no comment follows it, and at offset 16 it holds the
    // central directory's start offset.
    const std::uint64_t centralDirectory = Get32(methods, methods.size() - 22 + 16);
    struct Case {
        const char* what;
        std::uint64_t failingReadStart;
        const char* failsIn;
    } cases[] = {
        {"end record search", methods.size() - 1028, "open"},
        {"second central record", centralDirectory + 46 + 7, "walk"},
        // stored/mixed-200000.bin's data start at 6306; the second block of 16384 bytes.
        {"entry data", 6306 + 16384, "read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFileSystem files;
        files.AddFile("m.zip", Text(methods));
        // A read starting at the given offset fails with code 23, which must reach the caller
        // unchanged as a FileError.
        files.FailReadAt("m.zip", c.failingReadStart, 23);
        CUnzipFile reader(files);
        // Records which phase was running when the FileError came, so that the failure can be
        // pinned to opening, walking or reading.
        std::string stage = "open";
        try {
            reader.OpenArchive("m.zip");
            stage = "walk";
            do {
                CurrentName(reader);
                reader.OpenEntry();
                stage = "read";
                EntryRead read;
                ReadEntryTo(reader, read);
                reader.CloseEntry();
                stage = "walk";
            } while (reader.NextEntry());
            ADD_FAILURE() << "no FileError";
        } catch (const FileError& e) {
            EXPECT_EQ(stage, c.failsIn);
            EXPECT_EQ(e.Path(), "m.zip");
            EXPECT_EQ(e.Code(), 23u);
        }
    }

    FakeFileSystem empty;
    CUnzipFile reader(empty);
    try {
        reader.OpenArchive("missing.zip");
        ADD_FAILURE() << "no FileError for a missing archive";
    } catch (const FileError& e) {
        EXPECT_EQ(e.Path(), "missing.zip");
        // The fake reports a missing file with code 2.
        EXPECT_EQ(e.Code(), 2u);
    }
}

TEST(CUnzipFile, FailedOpenLeavesTheArchiveClosed) {
    FakeFileSystem files;
    files.AddFile("bad.zip", Text(LoadFixture("damaged/no_end_record.zip")));
    files.AddFile("good.zip", Text(LoadFixture("base.zip")));
    CUnzipFile reader(files);
    try {
        reader.OpenArchive("bad.zip");
        ADD_FAILURE() << "no exception";
    } catch (const CZipException& e) {
        EXPECT_EQ(e.Cause(), CZipException::kBadArchive);
        // Tied to the comment: the path is given because the file was open when the error was
        // raised.
        EXPECT_EQ(e.ArchivePath(), "bad.zip");  // raised while the file was open
    }
    // The failed open leaves nothing open, so the same reader can still open another archive.
    EXPECT_FALSE(reader.IsArchiveOpen());
    reader.OpenArchive("good.zip");
    EXPECT_EQ(CurrentName(reader), "a.txt");
}

// Every entry of an archive read to its end: name and content.
std::vector<std::pair<std::string, std::string>> ReadAll(FileSystem& files, const std::string& archive) {
    std::vector<std::pair<std::string, std::string>> entries;
    CUnzipFile reader(files);
    reader.OpenArchive(archive);
    // Validates the whole central directory before the walk begins, so a damaged record is found
    // before any entry is read.
    reader.CheckCentralDirectory();
    do {
        reader.OpenEntry();
        EntryRead read;
        ReadEntryTo(reader, read);
        reader.CloseEntry();
        // CurrentName still gives the entry just read after CloseEntry, since closing the entry
        // does not move to another one.
        entries.emplace_back(CurrentName(reader), Text(read.data));
    } while (reader.NextEntry());
    return entries;
}

TEST(CUnzipFile, ReadsZip64EndRecordsAndExtraFields) {
    using Entries = std::vector<std::pair<std::string, std::string>>;
    std::string first;
    // 100 copies of "first", 500 bytes.
    for (int i = 0; i < 100; ++i) first += "first";
    const Entries two = {{"z64/first.txt", first}, {"second.txt", "second"}};
    struct Case {
        const char* fixture;
        Entries entries;
    } cases[] = {
        {"action/zip64_markers.zip", two},     // every size and offset in the extra fields
        {"action/zip64_prefixed.zip", two},    // 1000 bytes in front that the offsets do not count
        {"action/zip64_count_only.zip", two},  // ZIP64 end records, 32-bit entries
        // Info-ZIP on standard input: marker sizes in the local header, true sizes in its
        // ZIP64 extra field, 32-bit sizes in the central directory.
        {"tools/infozip_streamed.zip", {{"-", "Release 2\n"}}},
    };
    for (const Case& c : cases) {
        FakeFileSystem files;
        files.AddFile("a.zip", Text(LoadFixture(c.fixture)));
        EXPECT_EQ(ReadAll(files, "a.zip"), c.entries) << c.fixture;
    }
}

TEST(CUnzipFile, ReadsMoreEntriesThanSixteenBitsCount) {
    FakeFileSystem files;
    files.AddFile("many.zip", Text(LoadFixture("tools/many_entries.zip")));
    CUnzipFile reader(files);
    reader.OpenArchive("many.zip");
    // 66536 entries, more than a 16-bit count can hold, so the count has to come from a ZIP64 end
    // record.
    EXPECT_EQ(reader.EntryCount(), 66536u);
    // Here the result is 0, while for the single 5 GiB entry below it equals that entry's size.
    EXPECT_EQ(reader.CheckCentralDirectory(), 0u);
    // Starts at 1 because the first entry is already current after OpenArchive; every successful
    // NextEntry adds one.
    std::uint32_t count = 1;
    std::string last;
    while (reader.NextEntry()) {
        ++count;
        // Takes the name only when count reaches EntryCount, that is, at the last entry.
        if (count == reader.EntryCount()) last = CurrentName(reader);
    }
    EXPECT_EQ(count, 66536u);
    EXPECT_EQ(last, "d066/f66535");
}

TEST(CUnzipFile, DamagedZip64EndRecordsAreRefused) {
    // These damaged archives are already refused by OpenArchive.
    for (const char* fixture :
         {"damaged/zip64_record_signature.zip", "damaged/zip64_other_disks.zip", "damaged/zip64_record_on_disk_1.zip",
          "damaged/zip64_count_mismatch.zip", "damaged/zip64_directory_past_end.zip"}) {
        FakeFileSystem files;
        files.AddFile("a.zip", Text(LoadFixture(fixture)));
        CUnzipFile reader(files);
        try {
            reader.OpenArchive("a.zip");
            ADD_FAILURE() << fixture << ": no exception";
        } catch (const CZipException& e) {
            EXPECT_EQ(e.Cause(), CZipException::kBadArchive) << fixture;
        }
    }
    // The walk entry by entry would read these up to the damaged record: the whole directory is
    // tested first.
    for (const char* fixture : {"damaged/zip64_count_above_records.zip", "damaged/zip64_offset_past_end.zip"}) {
        FakeFileSystem files;
        files.AddFile("a.zip", Text(LoadFixture(fixture)));
        CUnzipFile reader(files);
        // Opening these succeeds; only the full directory check finds the damage.
        reader.OpenArchive("a.zip");
        try {
            reader.CheckCentralDirectory();
            ADD_FAILURE() << fixture << ": no exception";
        } catch (const CZipException& e) {
            EXPECT_EQ(e.Cause(), CZipException::kBadArchive) << fixture;
        }
    }
}

// A stored entry of `size` zeros in a ZIP64 archive: the local header and its extra field, and
// what stands after the data (central directory, ZIP64 end record, locator, end record).
std::pair<std::string, std::string> SparseZip64(std::uint64_t size, std::uint32_t crc) {
    std::string head, tail;
    // Appends `value` in little-endian order, one byte at a time, as ZIP fields are stored.
    const auto put = [](std::string& out, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const std::string name = "big.bin";
    // Local header signature, version needed 45, no flags, method 0 (stored), then the 4-byte time
    // and date field.
    put(head, 0x04034B50, 4), put(head, 45, 2), put(head, 0, 2), put(head, 0, 2), put(head, 0x52EF6DEF, 4);
    // Both sizes are the 0xFFFFFFFF marker, so the real sizes must come from the ZIP64 extra
    // field; its length of 20 is a 4-byte field header plus 16 bytes of data.
    put(head, crc, 4), put(head, 0xFFFFFFFF, 4), put(head, 0xFFFFFFFF, 4), put(head, name.size(), 2), put(head, 20, 2);
    head += name;
    // ZIP64 extra field: header ID 1, 16 bytes of data, then uncompressed and compressed size as
    // 8-byte values.
    put(head, 1, 2), put(head, 16, 2), put(head, size, 8), put(head, size, 8);
    // The central directory starts directly after the local header and `size` bytes of data.
    const std::uint64_t directory = head.size() + size;
    put(tail, 0x02014B50, 4), put(tail, 45, 2), put(tail, 45, 2), put(tail, 0, 2), put(tail, 0, 2);
    put(tail, 0x52EF6DEF, 4), put(tail, crc, 4), put(tail, 0xFFFFFFFF, 4), put(tail, 0xFFFFFFFF, 4);
    // Name length, extra length 20, no comment, disk 0, internal attributes 0, external attributes
    // 0.
    put(tail, name.size(), 2), put(tail, 20, 2), put(tail, 0, 2), put(tail, 0, 2), put(tail, 0, 2), put(tail, 0, 4);
    put(tail, 0, 4);  // local header offset 0: not marked
    tail += name;
    put(tail, 1, 2), put(tail, 16, 2), put(tail, size, 8), put(tail, size, 8);
    // Measured before the end records are appended, so it counts only the single central record.
    const std::uint64_t directorySize = tail.size();
    // ZIP64 end record: signature, remaining record length 44, both versions 45, this disk 0,
    // directory disk 0.
    put(tail, 0x06064B50, 4), put(tail, 44, 8), put(tail, 45, 2), put(tail, 45, 2), put(tail, 0, 4), put(tail, 0, 4);
    // One entry on this disk and one in all, then the directory's size and its 64-bit offset.
    put(tail, 1, 8), put(tail, 1, 8), put(tail, directorySize, 8), put(tail, directory, 8);
    // Locator: the ZIP64 end record sits on disk 0 at the offset just after the directory; 1 disk
    // in all.
    put(tail, 0x07064B50, 4), put(tail, 0, 4), put(tail, directory + directorySize, 8), put(tail, 1, 4);
    put(tail, 0x06054B50, 4), put(tail, 0, 2), put(tail, 0, 2), put(tail, 1, 2), put(tail, 1, 2);
    // The directory offset is the 0xFFFFFFFF marker, so the reader has to take it from the ZIP64
    // record; comment length 0.
    put(tail, directorySize, 4), put(tail, 0xFFFFFFFF, 4), put(tail, 0, 2);
    return {head, tail};
}

TEST(CUnzipFile, EntryAndArchiveBeyondFourGiB) {
    // 5 GiB + 3 zeros, stored: sizes and the directory's offset past 32 bits. Read in part
    // here; end to end, to the last byte and its CRC-32, by the disk test of the program.
    const std::uint64_t size = (5ull << 30) + 3;
    const auto [head, tail] = SparseZip64(size, 0x12345678);
    FakeFileSystem files;
    // Only head and tail are held as content; the bytes between them, the entry's data, read as
    // zeros.
    files.AddSparseFile("big.zip", head, head.size() + size + tail.size(), tail);
    CUnzipFile reader(files);
    reader.OpenArchive("big.zip");
    EXPECT_EQ(reader.CheckCentralDirectory(), size);
    EXPECT_EQ(reader.CurrentEntryInfo().m_nUncompressedSize, size);
    EXPECT_EQ(reader.CurrentEntryInfo().m_nCompressedSize, size);
    reader.OpenEntry();
    unsigned char chunk[CUnzipFile::kReadChunkSize];
    // Every one of these reads must fill a whole chunk, since the entry holds far more than 100
    // chunks.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(reader.ReadEntry(chunk), CUnzipFile::kReadChunkSize);
}

TEST(CUnzipFile, EndRecordMustStandAtTheEndOfEvenAHugeFile) {
    // A valid archive at the start of a 5 GiB file (the rest reads as zeros): no end record
    // stands in the last 64 KiB, so the file is no archive.
    FakeFileSystem files;
    // Places base.zip at the start, so its end record lies about 5 GiB before the end of the file,
    // outside the searched range.
    files.AddSparseFile("huge.zip", Text(LoadFixture("base.zip")), 5ull << 30);
    CUnzipFile reader(files);
    try {
        reader.OpenArchive("huge.zip");
        ADD_FAILURE() << "no exception";
    } catch (const CZipException& e) {
        EXPECT_EQ(e.Cause(), CZipException::kBadArchive);
    }
}

TEST(CUnzipFile, TrackedBlocksAreReleasedAfterAFailureInsideAnEntry) {
    // The failure leaves the stream unended: its blocks stay tracked, and destroying the reader
    // frees them (the sanitizer build's leak check reports any it does not).
    FakeFileSystem files;
    files.AddFile("c.zip", Text(LoadFixture("damaged/deflate_corrupt.zip")));
    CUnzipFile reader(files);
    reader.OpenArchive("c.zip");
    // The damage is in the second entry's deflate data.
    reader.NextEntry();
    reader.OpenEntry();
    unsigned char chunk[512];
    // The corrupt deflate stream fails during the first read; the entry stays open.
    EXPECT_THROW(reader.ReadEntry(chunk), CZipException);
    // The stream was never ended, so its blocks are still tracked here; freeing them is left to
    // the reader's destructor.
    EXPECT_GT(reader.TrackedBlockCount(), 0u);
}

}  // namespace
}  // namespace vormlift
