/*
 * Tests for reading a PE file's version resource and querying it. `PeLayout` walks the headers of
 * a well-formed fixture with its own offset arithmetic, so each mutation case can corrupt one
 * exact field and check the status `ReadPeVersionResource` reports. `Read` and `DescriptionFor`
 * wrap the reader: the first checks that a failure leaves the output empty, the second passes the
 * result to `VersionResourceView` to pull out the FileDescription text for the language tests.
 * `CountingFile` and `FailingFile` replace the input to measure reads and to inject an error.
 * `SampleResource` builds a small version tree with `VersionBlock` for the view tests.
 */
#include "platform/pe_version_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "conditions/pe_fixtures.h"
#include "fakes/memory_input_file.h"

namespace vormlift {
namespace {

// Where the structures of a well-formed fixture lie, found independently of the reader.
struct PeLayout {
    std::size_t pe = 0;               // "PE\0\0"
    // File offset of the 4-byte count that comes before the data directories, not the count
    // itself.
    std::size_t directoryCount = 0;   // NumberOfRvaAndSizes
    std::size_t resourceDirectory = 0;  // data directory 2 (RVA, size)
    std::size_t sectionTable = 0;
    // File offset of the 40-byte section header whose range holds the resource RVA; the mutations
    // change its raw size and raw pointer.
    std::size_t resourceSection = 0;  // header of the section holding the resources
    // Every subdirectory and data-entry offset inside the resource tree is relative to this root.
    std::size_t base = 0;             // root resource directory
    std::size_t typeEntry = 0;        // the entry of type 16 in the root
    std::size_t nameDirectory = 0;
    std::size_t languageDirectory = 0;
    std::size_t dataEntry = 0;
    std::size_t version = 0;          // VS_VERSIONINFO
    std::size_t versionSize = 0;

    // Each step takes the first or last match and trusts every value it reads, so it only suits
    // the unmodified fixtures; the tests build it from the original bytes before any mutation.
    explicit PeLayout(const std::vector<std::uint8_t>& b) {
        // e_lfanew, the DOS header field at 0x3C, gives the offset of the PE signature.
        pe = GetLe(b, 0x3C, 4);
        // The optional header follows the 4-byte signature and the 20-byte COFF file header.
        const std::size_t optional = pe + 24;
        // Magic 0x20B marks PE32+; there NumberOfRvaAndSizes sits at 108 instead of 92 because
        // ImageBase and the stack and heap sizes are 8 bytes wide.
        const bool plus = GetLe(b, optional, 2) == 0x20B;
        directoryCount = optional + (plus ? 108 : 92);
        // Directories start after the 4-byte count and are 8 bytes each (RVA, size), so the
        // resource directory, index 2, lies 4 + 16 bytes past the count.
        resourceDirectory = directoryCount + 4 + 2 * 8;
        // SizeOfOptionalHeader (at pe + 20) says where the section table begins, whatever the
        // magic.
        sectionTable = optional + GetLe(b, pe + 20, 2);
        const std::uint32_t resourceRva = GetLe(b, resourceDirectory, 4);
        // Maps an RVA to a file offset through the section headers: VirtualAddress at +12,
        // VirtualSize at +8, PointerToRawData at +20. It returns 0 when no section covers the RVA.
        const auto toOffset = [&](std::uint32_t rva, std::size_t* header) {
            // NumberOfSections is read at pe + 6 on each pass.
            for (std::size_t i = 0; i < GetLe(b, pe + 6, 2); ++i) {
                const std::size_t h = sectionTable + 40 * i;
                const std::uint32_t va = GetLe(b, h + 12, 4);
                if (rva >= va && rva < va + GetLe(b, h + 8, 4)) {
                    if (header) *header = h;
                    return static_cast<std::size_t>(GetLe(b, h + 20, 4) + (rva - va));
                }
            }
            return std::size_t{0};
        };
        base = toOffset(resourceRva, &resourceSection);
        // A resource directory holds its named-entry count at +12 and its ID-entry count at +14;
        // the 8-byte entries start at +16 with the named ones first, so only indices from `named`
        // to `total` carry numeric IDs.
        const std::size_t named = GetLe(b, base + 12, 2);
        const std::size_t total = named + GetLe(b, base + 14, 2);
        for (std::size_t i = named; i < total; ++i) {
            // Type 16 is RT_VERSION; if several ID entries matched, the last one would win.
            if (GetLe(b, base + 16 + 8 * i, 4) == 16) typeEntry = base + 16 + 8 * i;
        }
        // The high bit of an entry's second dword marks a subdirectory; masked, it is that
        // subdirectory's offset from `base`. Only the first entry, at +16, with its offset at +20,
        // is followed at each level.
        nameDirectory = base + (GetLe(b, typeEntry + 4, 4) & 0x7FFFFFFF);
        languageDirectory = base + (GetLe(b, nameDirectory + 16 + 4, 4) & 0x7FFFFFFF);
        // The language level points to a data entry, a leaf whose offset carries no high bit, so
        // no mask is applied.
        dataEntry = base + GetLe(b, languageDirectory + 16 + 4, 4);
        // A data entry holds the data's RVA at +0 and its size at +4; the RVA is turned into a
        // file offset again.
        version = toOffset(GetLe(b, dataEntry, 4), nullptr);
        versionSize = GetLe(b, dataEntry + 4, 4);
    }
};

PeVersionStatus Read(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>* resource = nullptr) {
    MemoryInputFile file(bytes);
    // Seeded with non-empty bytes so the check below proves a failure clears the output, not
    // merely leaves an empty vector alone.
    std::vector<std::uint8_t> out = {1, 2, 3};
    const PeVersionStatus status = ReadPeVersionResource(file, 0x0409, out);
    if (status != PeVersionStatus::kOk) {
        EXPECT_TRUE(out.empty());
    }
    if (resource) *resource = out;
    return status;
}

const char* const kFixtures[] = {"full64.exe", "full32.dll"};

TEST(PeVersionReader, FindsTheVersionResource) {
    for (const char* name : kFixtures) {
        const auto bytes = ReadPeFixture(name);
        ASSERT_FALSE(bytes.empty()) << name;
        const PeLayout layout(bytes);
        MemoryInputFile file(bytes);
        std::vector<std::uint8_t> resource;
        std::uint64_t offset = 0;
        // The last argument receives the file offset of the version block; it must match the
        // offset found by the independent walk.
        ASSERT_EQ(ReadPeVersionResource(file, 0x0409, resource, nullptr, &offset), PeVersionStatus::kOk) << name;
        EXPECT_EQ(offset, layout.version) << name;
        EXPECT_EQ(resource.size(), layout.versionSize) << name;
        // The block opens with 6 header bytes and "VS_VERSION_INFO" in UTF-16 with its NUL (16 × 2
        // = 32), 38 in all, padded to 40; the fixed-info signature 0xFEEF04BD must sit there.
        EXPECT_EQ(GetLe(resource, 40 + 0, 4), 0xFEEF04BDu) << name;  // after "VS_VERSION_INFO" and padding
    }
}

// The expected statuses separate three cases: a file that is not a PE image (kNotPe), a sound file
// that has no version resource (kNoVersionResource), and structures that contradict each other or
// the file size (kDamaged).
TEST(PeVersionReader, DamagedFilesFailCleanly) {
    using Mutation = std::function<void(std::vector<std::uint8_t>&, const PeLayout&)>;
    const struct {
        const char* what;
        Mutation mutate;
        PeVersionStatus expected;
    } cases[] = {
        {"empty file", [](auto& b, auto&) { b.clear(); }, PeVersionStatus::kNotPe},
        {"shorter than the DOS header", [](auto& b, auto&) { b.resize(63); }, PeVersionStatus::kNotPe},
        {"no MZ", [](auto& b, auto&) { b[0] = 'Z'; }, PeVersionStatus::kNotPe},
        {"PE header beyond the end", [](auto& b, auto&) { PutLe(b, 0x3C, 4, 0xFFFFFFF0); }, PeVersionStatus::kNotPe},
        {"PE header at the last bytes", [](auto& b, auto&) { PutLe(b, 0x3C, 4, static_cast<std::uint32_t>(b.size() - 2)); },
         PeVersionStatus::kNotPe},
        {"no PE signature", [](auto& b, auto& l) { b[l.pe + 1] = 'X'; }, PeVersionStatus::kNotPe},
        {"unknown optional header", [](auto& b, auto& l) { PutLe(b, l.pe + 24, 2, 0x107); }, PeVersionStatus::kNotPe},
        {"section table beyond the end", [](auto& b, auto& l) { PutLe(b, l.pe + 6, 2, 0xFFFF); }, PeVersionStatus::kNotPe},
        {"optional header too large", [](auto& b, auto& l) { PutLe(b, l.pe + 20, 2, 0xFFF0); }, PeVersionStatus::kNotPe},
        {"optional header too small for the resource directory",
         [](auto& b, auto& l) { PutLe(b, l.pe + 20, 2, static_cast<std::uint32_t>(l.resourceDirectory - l.pe - 24)); },
         PeVersionStatus::kNoVersionResource},
        {"two data directories only", [](auto& b, auto& l) { PutLe(b, l.directoryCount, 4, 2); },
         PeVersionStatus::kNoVersionResource},
        {"no resource directory", [](auto& b, auto& l) { PutLe(b, l.resourceDirectory, 8, 0); },
         PeVersionStatus::kNoVersionResource},
        {"resource directory in no section", [](auto& b, auto& l) { PutLe(b, l.resourceDirectory, 4, 0x7FFFFFF0); },
         PeVersionStatus::kDamaged},
        {"resource section beyond the end", [](auto& b, auto& l) { PutLe(b, l.resourceSection + 20, 4, 0xFFFFF000); },
         PeVersionStatus::kDamaged},
        {"resource section without bytes in the file", [](auto& b, auto& l) { PutLe(b, l.resourceSection + 16, 4, 0); },
         PeVersionStatus::kDamaged},
        {"too many type entries", [](auto& b, auto& l) { PutLe(b, l.base + 14, 2, 0xFFFF); }, PeVersionStatus::kDamaged},
        {"too many named type entries", [](auto& b, auto& l) { PutLe(b, l.base + 12, 2, 0xFFFF); },
         PeVersionStatus::kDamaged},
        {"no type 16", [](auto& b, auto& l) { PutLe(b, l.typeEntry, 4, 17); }, PeVersionStatus::kNoVersionResource},
        // Windows takes an entry's number from its low 16 bits in the range of numbered
        // entries, whatever the other bits say.
        {"type 16 with the name-string bit among the numbers", [](auto& b, auto& l) { PutLe(b, l.typeEntry, 4, 0x80000010); },
         PeVersionStatus::kOk},
        {"type 16 with high bits among the numbers", [](auto& b, auto& l) { PutLe(b, l.typeEntry, 4, 0x00FF0010); },
         PeVersionStatus::kOk},
        {"type entry is no directory",
         [](auto& b, auto& l) { PutLe(b, l.typeEntry + 4, 4, GetLe(b, l.typeEntry + 4, 4) & 0x7FFFFFFF); },
         PeVersionStatus::kDamaged},
        {"name directory beyond the section", [](auto& b, auto& l) { PutLe(b, l.typeEntry + 4, 4, 0xFFFFFFF0); },
         PeVersionStatus::kDamaged},
        {"empty name directory", [](auto& b, auto& l) { PutLe(b, l.nameDirectory + 12, 4, 0); },
         PeVersionStatus::kNoVersionResource},
        // The root, read as the directory of names, holds no resource 1.
        {"loop: type entry points to the root", [](auto& b, auto& l) { PutLe(b, l.typeEntry + 4, 4, 0x80000000); },
         PeVersionStatus::kNoVersionResource},
        {"loop: name entry points to the root", [](auto& b, auto& l) { PutLe(b, l.nameDirectory + 20, 4, 0x80000000); },
         PeVersionStatus::kDamaged},
        {"loop: language entry points to its own directory",
         [](auto& b, auto& l) { PutLe(b, l.languageDirectory + 20, 4, 0x80000000 | static_cast<std::uint32_t>(l.languageDirectory - l.base)); },
         PeVersionStatus::kDamaged},
        {"data entry beyond the section", [](auto& b, auto& l) { PutLe(b, l.languageDirectory + 20, 4, 0x7FFFFFF0); },
         PeVersionStatus::kDamaged},
        {"data in no section", [](auto& b, auto& l) { PutLe(b, l.dataEntry, 4, 0x7FFFFFF0); }, PeVersionStatus::kDamaged},
        {"data size beyond the section", [](auto& b, auto& l) { PutLe(b, l.dataEntry + 4, 4, 0xFFFFFFFF); },
         PeVersionStatus::kDamaged},
        {"data size too small", [](auto& b, auto& l) { PutLe(b, l.dataEntry + 4, 4, 4); }, PeVersionStatus::kDamaged},
        {"version block of length 0", [](auto& b, auto& l) { PutLe(b, l.version, 2, 0); }, PeVersionStatus::kDamaged},
        {"version block longer than the data",
         [](auto& b, auto& l) { PutLe(b, l.version, 2, static_cast<std::uint32_t>(l.versionSize + 4)); },
         PeVersionStatus::kDamaged},
        {"version key without its end", [](auto& b, auto& l) { PutLe(b, l.version, 2, 12); }, PeVersionStatus::kDamaged},
        {"cut in the resource directory", [](auto& b, auto& l) { b.resize(l.base + 8); }, PeVersionStatus::kDamaged},
        {"cut in the version block", [](auto& b, auto& l) { b.resize(l.version + l.versionSize - 1); },
         PeVersionStatus::kDamaged},
    };
    // Each case mutates a fresh copy of the fixture, so the cases never add up. The layout is
    // taken from the original because a mutated file may no longer be walkable.
    for (const char* name : kFixtures) {
        const auto original = ReadPeFixture(name);
        ASSERT_FALSE(original.empty()) << name;
        const PeLayout layout(original);
        for (const auto& c : cases) {
            auto bytes = original;
            c.mutate(bytes, layout);
            EXPECT_EQ(Read(bytes), c.expected) << name << ": " << c.what;
        }
    }
}

TEST(PeVersionReader, EveryTruncationFailsUntilTheResourceIsComplete) {
    for (const char* name : kFixtures) {
        const auto original = ReadPeFixture(name);
        const PeLayout layout(original);
        // The first byte past the version block: every shorter prefix must fail and every longer
        // one must succeed, so the reader needs no byte after this point.
        const std::size_t complete = layout.version + layout.versionSize;
        // Runs from length 0 up to and including the full file, one read per prefix; ASSERT stops
        // at the first wrong length so one fault doesn't flood the output.
        for (std::size_t length = 0; length <= original.size(); ++length) {
            const std::vector<std::uint8_t> bytes(original.begin(), original.begin() + length);
            const PeVersionStatus status = Read(bytes);
            if (length < complete) {
                ASSERT_NE(status, PeVersionStatus::kOk) << name << " cut to " << length;
            } else {
                ASSERT_EQ(status, PeVersionStatus::kOk) << name << " cut to " << length;
            }
        }
    }
}

// Counts what is read; reports `size` however few bytes back it.
class CountingFile : public InputFile {
public:
    // `size` may be far larger than `bytes`, which makes a small fixture look like a file of
    // several gigabytes.
    CountingFile(const std::vector<std::uint8_t>& bytes, std::uint64_t size) : m_inner(bytes), m_nSize(size) {}
    std::uint64_t Size() const override { return m_nSize; }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
        ++reads;
        // Reads are clamped to the reported size, not to the bytes behind it.
        if (offset >= m_nSize) return 0;
        if (count > m_nSize - offset) count = static_cast<std::size_t>(m_nSize - offset);
        const std::size_t n = m_inner.ReadAt(offset, buffer, count);
        // The part past the real bytes is zero-filled, and the full clamped count is reported and
        // counted as if the file were that long.
        std::memset(static_cast<char*>(buffer) + n, 0, count - n);  // zeros beyond the bytes
        bytesRead += count;
        return count;
    }
    std::size_t reads = 0;
    std::uint64_t bytesRead = 0;

private:
    MemoryInputFile m_inner;
    std::uint64_t m_nSize;
};

TEST(PeVersionReader, ReadsOnlyWhatItNeeds) {
    const auto bytes = ReadPeFixture("full64.exe");
    const PeLayout layout(bytes);
    std::uint64_t smallRead = 0;
    // The sizes are the fixture's own, 200 MiB and 8 GiB (the shifts by 20 and 30 are MiB and
    // GiB).
    for (std::uint64_t size : {std::uint64_t{bytes.size()}, std::uint64_t{200} << 20, std::uint64_t{8} << 30}) {
        CountingFile file(bytes, size);
        std::vector<std::uint8_t> resource;
        ASSERT_EQ(ReadPeVersionResource(file, 0x0409, resource), PeVersionStatus::kOk) << size;
        // At most 12 reads and under 1024 bytes beyond the version block itself, whatever the
        // size.
        EXPECT_LE(file.reads, 12u);
        EXPECT_LT(file.bytesRead, 1024 + layout.versionSize);
        if (smallRead == 0) smallRead = file.bytesRead;
        // The byte count of the first run is the reference; a larger reported size must not change
        // it.
        EXPECT_EQ(file.bytesRead, smallRead) << "the cost grows with the file size";
    }
}

class FailingFile : public InputFile {
public:
    std::uint64_t Size() const override { return 4096; }
    // Every read throws `FileError` with code 5, so the reader's first read already fails.
    std::size_t ReadAt(std::uint64_t, void*, std::size_t) override { throw FileError("x", 5); }
};

TEST(PeVersionReader, ReadErrorsCarryTheirCode) {
    FailingFile file;
    std::vector<std::uint8_t> resource;
    std::uint32_t code = 0;
    // The thrown code must reach the `code` out parameter, the status must be kReadFailed, and
    // `resource` must stay empty.
    EXPECT_EQ(ReadPeVersionResource(file, 0x0409, resource, &code), PeVersionStatus::kReadFailed);
    EXPECT_EQ(code, 5u);
    EXPECT_TRUE(resource.empty());
}

// The FileDescription, in its only translation, of the version resource read for a user of
// `user`; the status when the read fails.
std::string DescriptionFor(const std::vector<std::uint8_t>& bytes, std::uint16_t user) {
    MemoryInputFile file(bytes);
    std::vector<std::uint8_t> resource;
    const PeVersionStatus status = ReadPeVersionResource(file, user, resource);
    // A failed read yields "status N" with the enum's integer value, so tests can compare it as
    // text.
    if (status != PeVersionStatus::kOk) return "status " + std::to_string(static_cast<int>(status));
    const VersionResourceView view(resource.data(), resource.size());
    std::vector<std::uint8_t> table;
    // Translation must hold exactly one 4-byte pair, language then code page, each a little-endian
    // 16-bit value.
    if (!view.QueryBinary("\\VarFileInfo\\Translation", table) || table.size() != 4) return "no translation";
    char query[64];
    // Bytes 09 04 B0 04 give 0x0409 and 0x04B0, so the query becomes
    // "\StringFileInfo\040904B0\FileDescription".
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%04X%04X\\FileDescription", GetLe(table, 0, 2),
                  GetLe(table, 2, 2));
    std::string text;
    return view.QueryString(query, text) ? text : "no description";
}

// Resource 1 in several languages: Windows loads language neutral first, then the user's
// language, the user's primary language with neutral sublanguage, U.S. English, neutral with
// default sublanguage, else the first. langs64.dll holds German, then English; neutral64.dll
// neutral, then French; the table also gives langs64.dll's two languages other numbers.
TEST(PeVersionReader, ChoosesTheLanguageWindowsLoads) {
    // Traces through the load order: with entries renumbered {0x0007, 0x040C}, user 0x0807 finds
    // no neutral entry and no exact match, then finds its primary language with neutral
    // sublanguage, 0x0007, so German. User 0x0411 finds none of the first five candidates and
    // falls back to the first entry, German. With {0x0407, 0x0000}, the neutral 0x0000 is tried
    // first and beats the user's own 0x0407, so English.
    const struct {
        const char* file;
        std::vector<std::uint16_t> languages;  // numbers given to the language entries; none: as built
        std::uint16_t user;
        const char* description;
    } cases[] = {
        {"langs64.dll", {}, 0x0407, "Deutsch"},
        {"langs64.dll", {}, 0x0409, "English"},
        {"langs64.dll", {}, 0x0807, "English"},
        {"langs64.dll", {}, 0x040C, "English"},
        {"langs64.dll", {0x0007, 0x040C}, 0x0807, "Deutsch"},
        {"langs64.dll", {0x0007, 0x040C}, 0x040C, "English"},
        {"langs64.dll", {0x0007, 0x040C}, 0x0411, "Deutsch"},
        {"langs64.dll", {0x0400, 0x0407}, 0x040C, "Deutsch"},
        {"langs64.dll", {0x0400, 0x0409}, 0x040C, "English"},
        {"langs64.dll", {0x0409, 0x0000}, 0x0409, "English"},
        {"langs64.dll", {0x0407, 0x0000}, 0x0407, "English"},
        {"langs32.dll", {}, 0x0407, "Deutsch"},
        {"neutral64.dll", {}, 0x040C, "Neutral"},
        {"neutral64.dll", {}, 0x0409, "Neutral"},
        // Only resource 1 is the version record, whatever else there is.
        {"named64.dll", {}, 0x0409, "Numbered"},
        {"name2_64.dll", {}, 0x0409, "status 2"},
    };
    for (const auto& c : cases) {
        auto bytes = ReadPeFixture(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        const PeLayout layout(bytes);
        for (std::size_t i = 0; i < c.languages.size(); ++i) {
            // The table must renumber every language entry: the directory's ID-entry count, at
            // +14, has to equal the number of values given.
            ASSERT_EQ(GetLe(bytes, layout.languageDirectory + 14, 2), c.languages.size());
            // Overwrites the ID dword of language entry `i`; its offset dword, at +4, is left
            // alone, so the data behind each entry stays the same.
            PutLe(bytes, layout.languageDirectory + 16 + 8 * i, 4, c.languages[i]);
        }
        EXPECT_EQ(DescriptionFor(bytes, c.user), c.description) << c.file << " for user " << std::hex << c.user;
    }
}

// A file is damaged when any language of its version resource is, not only the one a user of
// this machine would read: so it is damaged for every user, on both platforms.
TEST(PeVersionReader, ADamagedLanguageMakesTheFileDamagedForEveryUser) {
    const auto original = ReadPeFixture("langs64.dll");
    const PeLayout layout(original);
    // The fixture must hold exactly two language entries for the loop below to reach both.
    ASSERT_EQ(GetLe(original, layout.languageDirectory + 14, 2), 2u);
    for (std::size_t language = 0; language < 2; ++language) {
        // Each language entry's data entry is found through the offset dword at +4 of its 8-byte
        // entry.
        const std::size_t dataEntry = layout.base + GetLe(original, layout.languageDirectory + 16 + 8 * language + 4, 4);
        // Field 0 moves the data RVA into no section; field 4 makes the size far too large. Each
        // change applies to one language only.
        for (const auto& [field, value] : {std::pair<std::size_t, std::uint32_t>{0, 0x7FFFFFF0}, {4, 0x00FFFFFF}}) {
            auto bytes = original;
            PutLe(bytes, dataEntry + field, 4, value);
            for (std::uint16_t user : {0x0407, 0x0409}) {
                // The status is the same for the German and the English user, whichever language
                // was damaged.
                EXPECT_EQ(DescriptionFor(bytes, user), "status 3")
                    << "language " << language << ", field " << field << ", user " << std::hex << user;
            }
        }
    }
}

VersionBlock SampleResource() {
    // The root's value is 52 bytes, the size of VS_FIXEDFILEINFO, filled with a marker byte so the
    // query of "\" can be checked byte for byte.
    VersionBlock fixed{"VS_VERSION_INFO", false, std::vector<std::uint8_t>(52, 0x5A), {}};
    VersionBlock table{"040904B0", true, {}, {VersionBlock::Text("FileVersion", "1.2"), VersionBlock::Text("OriginalFilename", "a.exe"),
                                              VersionBlock::Text("Empty", "")}};
    VersionBlock strings{"StringFileInfo", true, {}, {table}};
    VersionBlock translation{"Translation", false, {0x09, 0x04, 0xB0, 0x04}, {}};
    VersionBlock vars{"VarFileInfo", false, {}, {translation}};
    // The root's children are set last, StringFileInfo then VarFileInfo; the offsets computed in
    // the tests below rely on this order.
    fixed.children = {strings, vars};
    return fixed;
}

TEST(VersionResourceView, AnswersQueriesIgnoringCase) {
    const auto bytes = SampleResource().Bytes();
    const VersionResourceView view(bytes.data(), bytes.size());
    ASSERT_TRUE(view.IsValid());
    std::vector<std::uint8_t> value;
    // The query "\" returns the root's own value.
    ASSERT_TRUE(view.QueryBinary("\\", value));
    EXPECT_EQ(value, std::vector<std::uint8_t>(52, 0x5A));
    ASSERT_TRUE(view.QueryBinary("\\VarFileInfo\\Translation", value));
    EXPECT_EQ(value, (std::vector<std::uint8_t>{0x09, 0x04, 0xB0, 0x04}));
    // Both the block names and the key match without regard to case.
    ASSERT_TRUE(view.QueryBinary("\\varfileinfo\\TRANSLATION", value));
    std::string text;
    const struct {
        const char* query;
        const char* expected;
    } found[] = {{"\\StringFileInfo\\040904B0\\FileVersion", "1.2"},
                 {"\\StringFileInfo\\040904b0\\fileversion", "1.2"},
                 {"\\StringFileInfo\\040904B0\\OriginalFileName", "a.exe"},
                 {"\\StringFileInfo\\040904B0\\Empty", ""}};
    for (const auto& f : found) {
        // Reset before each query so the check shows the value was written, which matters most for
        // the empty "Empty" text.
        text = "x";
        EXPECT_TRUE(view.QueryString(f.query, text)) << f.query;
        EXPECT_EQ(text, f.expected) << f.query;
    }
    // Another language, a key cut short by one character, a key one character longer and a missing
    // top-level block must all fail.
    for (const char* query : {"\\StringFileInfo\\040704B0\\FileVersion", "\\StringFileInfo\\040904B0\\FileVersio",
                              "\\StringFileInfo\\040904B0\\FileVersionX", "\\NoSuchBlock"}) {
        EXPECT_FALSE(view.QueryString(query, text)) << query;
    }
}

TEST(VersionResourceView, DamagedBlocksReadAsAbsent) {
    const auto original = SampleResource().Bytes();
    // Offsets of the blocks in the sample, as the builder lays them out.
    const std::size_t strings = 92;     // 40 header and key + 52 value
    // StringFileInfo's header takes 6 bytes plus "StringFileInfo" and NUL in UTF-16 (15 × 2 = 30),
    // 36 in all and already 4-aligned, so its first child, the table, begins there.
    const std::size_t table = strings + 36;
    // The table's header takes 6 bytes plus "040904B0" and NUL (9 × 2 = 18), 24 in all, so
    // FileVersion is its first child.
    const std::size_t fileVersion = table + 24;
    // A block's key begins 6 bytes in, after wLength, wValueLength and wType; checking for 'F'
    // confirms the offsets above.
    ASSERT_EQ(GetLe(original, fileVersion + 6, 2), 'F');
    const struct {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        bool stringFound;
    } cases[] = {
        {"child of length 0", fileVersion, 0, false},
        {"child shorter than its header", fileVersion, 4, false},
        {"child longer than its parent", fileVersion, 0x4000, false},
        {"table longer than its parent", table, 0x4000, false},
        {"value longer than the block", fileVersion + 2, 0x7FFF, true},
    };
    for (const auto& c : cases) {
        auto bytes = original;
        // Offset +0 is the block's 16-bit wLength and +2 its wValueLength; only the low 16 bits of
        // `value` are written.
        PutLe(bytes, c.at, 2, c.value);
        const VersionResourceView view(bytes.data(), bytes.size());
        std::string text;
        EXPECT_EQ(view.QueryString("\\StringFileInfo\\040904B0\\FileVersion", text), c.stringFound) << c.what;
    }
    // A text without its NUL ends at the end of its block: overwrite the NUL of the last
    // string and cut the resource right after it.
    auto bytes = original;
    // 6 header bytes plus "FileVersion" and NUL (12 × 2 = 24) make 30, padded to 32.
    const std::size_t valueAt = fileVersion + 32;  // header, "FileVersion" and its NUL, padding
    const std::size_t blockEnd = fileVersion + GetLe(bytes, fileVersion, 2);
    // "1.2" takes 6 bytes, so +6 is its NUL; replacing it with 'X' leaves the text unterminated.
    PutLe(bytes, valueAt + 6, 2, 'X');
    bytes.resize(blockEnd);
    // The root, StringFileInfo and the table are shortened to end at the cut, so only the missing
    // NUL differs from a well-formed tree.
    for (std::size_t at : {std::size_t{0}, strings, table}) PutLe(bytes, at, 2, static_cast<std::uint32_t>(blockEnd - at));
    const VersionResourceView cutView(bytes.data(), bytes.size());
    std::string text;
    ASSERT_TRUE(cutView.QueryString("\\StringFileInfo\\040904B0\\FileVersion", text));
    EXPECT_EQ(text, "1.2X");

    // Roots that are no blocks.
    for (std::size_t size : {0, 5, 6, 40}) {
        EXPECT_FALSE(VersionResourceView(original.data(), size).IsValid()) << size;
    }
    EXPECT_FALSE(VersionResourceView(nullptr, 100).IsValid());
}

// Where the block with `key` begins in a resource built by VersionBlock.
std::size_t BlockWithKey(const std::vector<std::uint8_t>& bytes, const std::string& key) {
    std::vector<std::uint8_t> wide;
    // Keys are UTF-16LE; the NUL added next makes a key that is a prefix of a longer one match
    // only itself.
    for (char ch : key) wide.insert(wide.end(), {static_cast<std::uint8_t>(ch), 0});
    wide.insert(wide.end(), {0, 0});
    const auto found = std::search(bytes.begin(), bytes.end(), wide.begin(), wide.end());
    // A key begins 6 bytes into its block, after the three 16-bit header fields; the key is
    // assumed present.
    return static_cast<std::size_t>(found - bytes.begin()) - 6;
}

// `IsValid` holds for every case, since the root itself is sound; `IsWellFormed` walks the whole
// tree and is false where any block inside is damaged.
TEST(VersionResourceView, WellFormedTreesAndDamagedOnes) {
    const auto sample = SampleResource().Bytes();
    const std::size_t fileVersion = BlockWithKey(sample, "FileVersion");
    const std::size_t name = BlockWithKey(sample, "OriginalFilename");
    const std::size_t translation = BlockWithKey(sample, "Translation");
    const std::size_t vars = BlockWithKey(sample, "VarFileInfo");
    using Change = std::function<void(std::vector<std::uint8_t>&)>;
    const struct {
        const char* what;
        Change change;
        bool wellFormed;
    } cases[] = {
        {"as built", [](auto&) {}, true},
        // Some compilers count a text's length in bytes.
        {"a text length counting bytes", [&](auto& b) { PutLe(b, fileVersion + 2, 2, 8); }, true},
        {"a text length beyond its block", [&](auto& b) { PutLe(b, fileVersion + 2, 2, 0x7FFF); }, true},
        {"type 2", [&](auto& b) { PutLe(b, fileVersion + 4, 2, 2); }, false},
        {"the root's type read as a 16-bit resource", [](auto& b) { PutLe(b, 4, 2, 0x20); }, false},
        {"a binary value beyond its block", [&](auto& b) { PutLe(b, translation + 2, 2, 0x40); }, false},
        {"a child longer than its parent", [&](auto& b) { PutLe(b, vars, 2, 0x400); }, false},
        {"a child of length 0", [&](auto& b) { PutLe(b, name, 2, 0); }, false},
        {"a child shorter than its header", [&](auto& b) { PutLe(b, name, 2, 4); }, false},
        {"the next child inside this one's text", [&](auto& b) { PutLe(b, fileVersion, 2, GetLe(b, fileVersion, 2) - 8); },
         false},
        {"a key without its end", [&](auto& b) { PutLe(b, fileVersion, 2, 12); }, false},
    };
    for (const auto& c : cases) {
        auto bytes = sample;
        c.change(bytes);
        const VersionResourceView view(bytes.data(), bytes.size());
        EXPECT_TRUE(view.IsValid()) << c.what;
        EXPECT_EQ(view.IsWellFormed(), c.wellFormed) << c.what;
    }

    // Zero bytes at the end of a block are padding; other bytes there are a damaged child.
    for (const std::uint8_t fill : {0x00, 0x41}) {
        auto bytes = sample;
        // The 8 appended bytes are covered by a new root length, so they end up as the root's
        // tail.
        bytes.insert(bytes.end(), 8, fill);
        PutLe(bytes, 0, 2, static_cast<std::uint32_t>(bytes.size()));
        EXPECT_EQ(VersionResourceView(bytes.data(), bytes.size()).IsWellFormed(), fill == 0) << int{fill};
    }

    // Nesting: eight levels are read, a ninth is damage.
    for (const int depth : {8, 9}) {
        VersionBlock block{"L", false, {}, {}};
        // The first block counts as level 1 and each pass wraps it once more, so `depth` levels in
        // all.
        for (int level = 1; level < depth; ++level) block = VersionBlock{"L", false, {}, {block}};
        const auto bytes = block.Bytes();
        EXPECT_EQ(VersionResourceView(bytes.data(), bytes.size()).IsWellFormed(), depth <= 8) << depth;
    }
}

TEST(Utf16LeToUtf8, ConvertsPairsAndReplacesLoneSurrogates) {
    // Eight UTF-16 units: 'G', U+00F6, U+20AC, the pair D83D DE00, a lone high surrogate D800
    // followed by 'a', then a lone low surrogate DC00.
    const std::uint8_t text[] = {'G', 0, 0xF6, 0, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xD8, 'a', 0, 0x00, 0xDC};
    // The pair becomes one 4-byte UTF-8 sequence; each lone surrogate becomes U+FFFD (EF BF BD),
    // and the 'a' after the high one is kept.
    EXPECT_EQ(Utf16LeToUtf8(text, 8), "G\xC3\xB6\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD" "a\xEF\xBF\xBD");
    EXPECT_EQ(Utf16LeToUtf8(text, 0), "");
    // Starting at D800 with a count of 1, the high surrogate has no partner after it.
    EXPECT_EQ(Utf16LeToUtf8(text + 6, 1), "\xEF\xBF\xBD");  // a high surrogate at the end
}

}  // namespace
}  // namespace vormlift
