// The platform's version service on real PE files: the same table runs against the PE reader
// on Linux and against the Windows version service under Wine.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "conditions/file_version_info.h"
#include "conditions/pe_fixtures.h"
#include "fakes/memory_input_file.h"
#include "platform/pe_version_reader.h"
#include "platform/version_service.h"

namespace vormlift {
namespace {

// The real service with the user's language set by the test.
class UserLanguage : public VersionService {
public:
    // Forwards every call to the wrapped service except UserDefaultLangID, so one real service can
    // be driven through the translation choice for several user languages. It holds only a
    // reference, so the wrapped service must outlive it.
    UserLanguage(VersionService& inner, std::uint16_t language) : m_inner(inner), m_nLanguage(language) {}
    bool Load(const std::string& path) override { return m_inner.Load(path); }
    bool QueryBinary(const std::string& subBlock, std::vector<std::uint8_t>& value) const override {
        return m_inner.QueryBinary(subBlock, value);
    }
    bool QueryString(const std::string& subBlock, std::string& value) const override {
        return m_inner.QueryString(subBlock, value);
    }
    std::uint32_t LastError() const override { return m_inner.LastError(); }
    std::uint16_t UserDefaultLangID() const override { return m_nLanguage; }

private:
    VersionService& m_inner;
    std::uint16_t m_nLanguage;
};

using Values = std::array<const char*, 12>;

// Each array lists the expected values in the order of CFileVersionInfo's names. Non-ASCII text
// such as "Größe €" checks that strings come back byte for byte as these literals.
const Values kFull = {"Example Corp", "Full sample", "2.5.0.45", "full", "Copyright (C) 2013 Example Corp",
                      "full.bin", "Sample Product", "2.5", "Größe €", "Sample(TM)", "45", "nightly"};
const Values kMultiEnglish = {"Example Corp", "Sample library", "3.1", "", "", "", "", "", "", "", "", ""};
const Values kMultiGerman = {"Beispiel GmbH", "Beispielbibliothek", "3.1", "", "", "", "", "", "", "", "", ""};
const Values kSparse = {"", "", "1.0.0.7", "", "", "", "", "1.0", "", "", "", ""};
const Values kOddCase = {"Odd Case Inc", "", "5.0.0.1", "", "", "odd.bin", "", "", "", "", "1", "exact"};
// Used where the file reads without error but the chosen translation has no strings.
const Values kEmpty = {"", "", "", "", "", "", "", "", "", "", "", ""};
// Of two languages of resource 1, language neutral is read whatever the user's language; of
// a named resource and resource 1, resource 1.
const Values kNeutral = {"", "Neutral", "", "", "", "", "", "", "", "", "", ""};
const Values kNumbered = {"", "Numbered", "", "", "", "", "", "", "", "", "", ""};

// How a row is expected to end; ExpectedError turns a failure into the platform's error code.
enum class Failure { kNone, kMissing, kDirectory, kNotPe, kNoVersion };

struct FileCase {
    const char* file;
    std::uint16_t user;
    Failure failure;
    std::uint32_t fileVersionMS;  // from the fixed file information
    std::uint32_t fileVersionLS;
    // Null for failing rows, which never reach the value check.
    const Values* values;
};

const FileCase kFiles[] = {
    {"full64.exe", 0x0409, Failure::kNone, 0x00020005, 0x0000002D, &kFull},
    {"full64.dll", 0x0409, Failure::kNone, 0x00020005, 0x0000002D, &kFull},
    {"full32.exe", 0x0409, Failure::kNone, 0x00020005, 0x0000002D, &kFull},
    {"full32.dll", 0x0409, Failure::kNone, 0x00020005, 0x0000002D, &kFull},
    {"full64.exe", 0x0407, Failure::kNone, 0x00020005, 0x0000002D, &kFull},
    {"multi64.dll", 0x0407, Failure::kNone, 0x00030001, 0, &kMultiGerman},
    {"multi64.dll", 0x0807, Failure::kNone, 0x00030001, 0, &kMultiGerman},
    {"multi64.dll", 0x040C, Failure::kNone, 0x00030001, 0, &kMultiEnglish},
    {"multi64.dll", 0x0409, Failure::kNone, 0x00030001, 0, &kMultiEnglish},
    {"multi32.dll", 0x0407, Failure::kNone, 0x00030001, 0, &kMultiGerman},
    {"multi32.dll", 0x040C, Failure::kNone, 0x00030001, 0, &kMultiEnglish},
    {"other64.dll", 0x0409, Failure::kNone, 0x00090009, 0, &kEmpty},
    {"sparse64.exe", 0x0407, Failure::kNone, 0x00010000, 0x00000007, &kSparse},
    {"sparse32.exe", 0x0407, Failure::kNone, 0x00010000, 0x00000007, &kSparse},
    {"notrans64.dll", 0x0409, Failure::kNone, 0x00040000, 0, &kEmpty},
    {"oddcase64.exe", 0x0409, Failure::kNone, 0x00050000, 0x00000001, &kOddCase},
    {"oddcase32.dll", 0x0409, Failure::kNone, 0x00050000, 0x00000001, &kOddCase},
    {"neutral64.dll", 0x040C, Failure::kNone, 0x00010000, 0, &kNeutral},
    {"named64.dll", 0x0409, Failure::kNone, 0x00010000, 0, &kNumbered},
    {"name2_64.dll", 0x0409, Failure::kNoVersion, 0, 0, nullptr},
    {"rcdata64.dll", 0x0409, Failure::kNoVersion, 0, 0, nullptr},
    {"noversion64.exe", 0x0409, Failure::kNoVersion, 0, 0, nullptr},
    {"noversion32.dll", 0x0409, Failure::kNoVersion, 0, 0, nullptr},
    {"notpe.dll", 0x0409, Failure::kNotPe, 0, 0, nullptr},
    {"missing.dll", 0x0409, Failure::kMissing, 0, 0, nullptr},
    {"obj", 0x0409, Failure::kDirectory, 0, 0, nullptr},
};

// Returns 0 where only some non-zero code is expected, and the caller then checks only that
// LastError is not zero. On Windows, only a missing file has a fixed code.
std::uint32_t ExpectedError(Failure failure) {
#ifdef _WIN32
    // ERROR_FILE_NOT_FOUND for a missing file; other failures only need a code.
    return failure == Failure::kMissing ? 2 : 0;
#else
    switch (failure) {
        case Failure::kMissing:
            return ENOENT;
        case Failure::kDirectory:
            return EISDIR;
        case Failure::kNotPe:
            return ENOEXEC;
        case Failure::kNoVersion:
            return ENODATA;
        case Failure::kNone:
            break;
    }
    return 0;
#endif
}

TEST(VersionFiles, ReadsTheVersionResourceOfPeFiles) {
    // One real service is shared by every language pass and every file, so each Create must fully
    // replace what the last one loaded.
    const auto service = MakeVersionService();
    for (std::uint16_t user : {0x0407, 0x0409, 0x040C}) {
        UserLanguage language(*service, user);
        CFileVersionInfo info(language);
        // One object for all files, as the application uses it: each read replaces the last.
        for (const FileCase& c : kFiles) {
            // Rows for other languages are skipped here and run in their own pass.
            if (c.user != user) continue;
            SCOPED_TRACE(std::string(c.file) + " for user language " + std::to_string(user));
            const bool ok = info.Create(PeFixturePath(c.file));
            ASSERT_EQ(ok, c.failure == Failure::kNone) << "error " << info.LastError();
            const auto& fixed = info.GetFixedFileInfo();
            // Reads a little-endian 32-bit field of the fixed file information at a byte offset.
            // The top byte is widened to unsigned before its shift by 24 so the shift is done on
            // an unsigned value rather than on the promoted int.
            const auto field = [&](std::size_t at) {
                return static_cast<std::uint32_t>(fixed[at] | (fixed[at + 1] << 8) | (fixed[at + 2] << 16) |
                                                  (static_cast<std::uint32_t>(fixed[at + 3]) << 24));
            };
            // A failed read must leave no values, a zero first field and a matching error code.
            if (!ok) {
                EXPECT_TRUE(info.GetValues().empty());
                EXPECT_EQ(field(0), 0u);
                if (ExpectedError(c.failure) != 0) {
                    EXPECT_EQ(info.LastError(), ExpectedError(c.failure));
                } else {
                    EXPECT_NE(info.LastError(), 0u);
                }
                continue;
            }
            // The first field is a fixed marker, so a misplaced or wrongly sized block fails here
            // before the version checks.
            EXPECT_EQ(field(0), 0xFEEF04BDu);
            // Offsets 8 and 12 hold the two halves of the file version, as listed in kFiles.
            EXPECT_EQ(field(8), c.fileVersionMS);
            EXPECT_EQ(field(12), c.fileVersionLS);
            ASSERT_EQ(info.GetValues().size(), 12u);
            for (std::size_t i = 0; i < 12; ++i) {
                EXPECT_EQ(info.GetValues()[i], (*c.values)[i]) << info.GetNames()[i];
            }
        }
    }
}

// The real service matches sub-block paths ignoring case in every part, including the hex digits
// of the translation key.
TEST(VersionFiles, StringNamesMatchIgnoringCase) {
    const auto service = MakeVersionService();
    ASSERT_TRUE(service->Load(PeFixturePath("full64.dll")));
    std::string value;
    for (const char* query : {"\\StringFileInfo\\040904B0\\OriginalFilename", "\\StringFileInfo\\040904B0\\OriginalFileName",
                              "\\stringfileinfo\\040904b0\\ORIGINALFILENAME"}) {
        value.clear();
        EXPECT_TRUE(service->QueryString(query, value)) << query;
        EXPECT_EQ(value, "full.bin") << query;
    }
    EXPECT_FALSE(service->QueryString("\\StringFileInfo\\040904B0\\NoSuchName", value));
    // The file has only the 0409/04B0 translation, so a path under 040704B0 finds nothing.
    EXPECT_FALSE(service->QueryString("\\StringFileInfo\\040704B0\\FileVersion", value));

    std::vector<std::uint8_t> table;
    ASSERT_TRUE(service->QueryBinary("\\VarFileInfo\\Translation", table));
    // One four-byte entry, little-endian: language 0x0409, then code page 0x04B0, which is 1200.
    EXPECT_EQ(table, (std::vector<std::uint8_t>{0x09, 0x04, 0xB0, 0x04}));
}

TEST(VersionFiles, AFailedLoadLeavesNothingLoaded) {
    const auto service = MakeVersionService();
    ASSERT_TRUE(service->Load(PeFixturePath("full64.dll")));
    // This second load fails, and the queries after it must not see the first file's data.
    EXPECT_FALSE(service->Load(PeFixturePath("noversion64.exe")));
    std::vector<std::uint8_t> bytes;
    std::string text;
    EXPECT_FALSE(service->QueryBinary("\\", bytes));
    EXPECT_FALSE(service->QueryString("\\StringFileInfo\\040904B0\\FileVersion", text));
}

TEST(VersionFiles, UserLanguageIsAValidIdentifier) {
    const auto service = MakeVersionService();
    const std::uint16_t language = service->UserDefaultLangID();
    // The low 10 bits of the identifier must not all be zero.
    EXPECT_NE(language & 0x3FF, 0);
}

// A version service over the bytes our own PE reader found: what a correct read gives.
class ReaderService : public VersionService {
public:
    // m_resource is declared before m_view, so it is built first and the view is made over the
    // moved-in buffer; the member order must stay this way.
    explicit ReaderService(std::vector<std::uint8_t> resource)
        : m_resource(std::move(resource)), m_view(m_resource.data(), m_resource.size()) {}
    // The path is ignored because the bytes were read already; Load reports only whether the view
    // accepted them.
    bool Load(const std::string&) override { return m_view.IsValid(); }
    bool QueryBinary(const std::string& subBlock, std::vector<std::uint8_t>& value) const override {
        return m_view.QueryBinary(subBlock, value);
    }
    bool QueryString(const std::string& subBlock, std::string& value) const override {
        return m_view.QueryString(subBlock, value);
    }
    std::uint32_t LastError() const override { return 0; }
    // Fixed at 0x0409 to match the english wrapper in the damage test, so both sides choose the
    // same translation.
    std::uint16_t UserDefaultLangID() const override { return 0x0409; }

private:
    std::vector<std::uint8_t> m_resource;
    VersionResourceView m_view;
};

// Every byte of the resource section of a program, changed one at a time: the platform's
// service never dies; a file our reader finds damaged cannot be read, with the invalid-data
// code; every other file is read exactly as our reader reads it, so both builds read the same.
// Before the Windows build checked files itself, 9 of the 1,024 changes (XOR 0xFF) killed it
// inside the version service under Wine, and a damaged string block made it read other
// strings than the Linux build.
TEST(VersionFiles, OneByteDamagesOfTheResourceSectionNeverKillTheService) {
#ifdef _WIN32
    // The invalid-data code each build must report for a file the PE reader calls damaged.
    const std::uint32_t damagedCode = 13;  // ERROR_INVALID_DATA
#else
    const std::uint32_t damagedCode = EBADMSG;
#endif
    const auto original = ReadPeFixture("full64.dll");
    ASSERT_FALSE(original.empty());
    // Offset 0x3C of the DOS header holds the file offset of the PE signature.
    const std::size_t pe = GetLe(original, 0x3C, 4);
    // The section table follows the 4-byte signature, the 20-byte file header and the optional
    // header, whose size is the 16-bit field at pe + 20.
    const std::size_t sectionTable = pe + 24 + GetLe(original, pe + 20, 2);
    std::size_t begin = 0, end = 0;
    // The 16-bit field at pe + 6 counts the sections. Each section header is 40 bytes, with the
    // raw size at +16 and the raw data's file offset at +20, so begin and end bound the .rsrc
    // bytes in the file.
    for (std::size_t i = 0; i < GetLe(original, pe + 6, 2); ++i) {
        const std::size_t header = sectionTable + 40 * i;
        if (std::memcmp(&original[header], ".rsrc", 6) == 0) {  // the name and its NUL
            begin = GetLe(original, header + 20, 4);
            end = begin + GetLe(original, header + 16, 4);
        }
    }
    // Stops the test if no .rsrc section was found; otherwise the loops below would check nothing.
    ASSERT_LT(begin, end);

    const std::string path = PeFixturePath("damaged-copy.dll");
    const auto service = MakeVersionService();
    UserLanguage english(*service, 0x0409);
    CFileVersionInfo info(english);
    int damaged = 0, read = 0;
    // Each byte is damaged twice: once with all bits flipped and once with only the lowest bit
    // flipped.
    for (const std::uint8_t change : {0xFF, 0x01}) {
        for (std::size_t at = begin; at < end; ++at) {
            auto bytes = original;
            bytes[at] ^= change;
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            }
            SCOPED_TRACE("byte " + std::to_string(at) + " ^ " + std::to_string(change));
            // The same bytes go through the project's own reader in memory, with the same language
            // as the wrapped service, and its verdict decides what Create must do.
            MemoryInputFile file(bytes);
            std::vector<std::uint8_t> resource;
            const PeVersionStatus status = ReadPeVersionResource(file, 0x0409, resource);
            const bool ok = info.Create(path);
            // Any verdict other than kOk must make Create fail. Only kDamaged has a fixed code;
            // other verdicts need just a non-zero one.
            if (status != PeVersionStatus::kOk) {
                ASSERT_FALSE(ok);
                EXPECT_TRUE(info.GetValues().empty());
                if (status == PeVersionStatus::kDamaged) {
                    EXPECT_EQ(info.LastError(), damagedCode);
                    ++damaged;
                } else {
                    EXPECT_NE(info.LastError(), 0u);
                }
                continue;
            }
            ASSERT_TRUE(ok) << "error " << info.LastError();
            // The expected values come from CFileVersionInfo over the reader's bytes, so both
            // sides go through the same translation choice and naming.
            ReaderService reader(std::move(resource));
            CFileVersionInfo expected(reader);
            ASSERT_TRUE(expected.Create(path));
            EXPECT_EQ(info.GetFixedFileInfo(), expected.GetFixedFileInfo());
            EXPECT_EQ(info.GetValues(), expected.GetValues());
            ++read;
        }
    }
    // Removes the damaged copy from the fixture folder.
    std::remove(path.c_str());
    // Both kinds of outcome occur: the table is not all one or the other.
    EXPECT_GT(damaged, 0);
    EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace vormlift
