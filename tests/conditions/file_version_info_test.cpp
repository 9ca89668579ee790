/*
 * Checks CFileVersionInfo against a FakeVersionService whose files map paths to string and binary
 * sub-blocks, so each case sets up exactly the resource the reader will query. The object is built
 * around the service and holds twelve fixed names from construction. Each Create loads a path
 * through the service, picks a translation from the translation table, then fills one value per
 * name plus the fixed file information. Each Create replaces the previous read, a failed Create
 * leaves the values empty, and Reset clears the values while the names stay. ChooseTranslation and
 * FindTranslation are also called directly as static functions on plain tables.
 */
#include "conditions/file_version_info.h"

#include <gtest/gtest.h>

#include "fakes/fake_version_service.h"

namespace vormlift {
namespace {

using Translation = CFileVersionInfo::Translation;

// The expected order of GetNames; GetValues uses the same indexes, which is why later tests can
// pair kNames[i] with values[i].
const char* const kNames[] = {"CompanyName", "FileDescription", "FileVersion", "InternalName",
                              "LegalCopyright", "OriginalFileName", "ProductName", "ProductVersion",
                              "Comments", "LegalTrademarks", "PrivateBuild", "SpecialBuild"};

// Builds a root block of any length filled with one byte; the tests below show Create keeps it
// only when it is exactly 52 bytes long.
std::vector<std::uint8_t> FixedInfo(std::size_t size, std::uint8_t fill) { return std::vector<std::uint8_t>(size, fill); }

TEST(CFileVersionInfo, ConstructorFillsTheTwelveNamesInOrder) {
    FakeVersionService service;
    CFileVersionInfo info(service);
    ASSERT_EQ(info.GetNames().size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(info.GetNames()[i], kNames[i]);
    // Before any Create the values are empty rather than twelve empty strings, and the fixed
    // information equals a default-constructed value.
    EXPECT_TRUE(info.GetValues().empty());
    EXPECT_EQ(info.GetFixedFileInfo(), CFileVersionInfo::FixedFileInfo{});
}

// The fallbacks run in this order: the exact language, then the first entry sharing the user's low
// 8 bits, then 0x0000, then English, then the first entry. For example, with {0x0809, 0x0009} and
// user 0x0407, nothing has low byte 0x07 and there is no 0x0000 entry. English is used, and the
// exact 0x0009 beats the earlier 0x0809.
TEST(CFileVersionInfo, ChoosesTheTranslationForTheUsersLanguage) {
    struct Case {
        std::vector<Translation> table;
        std::uint16_t user;
        Translation expected;
    } cases[] = {
        // The user's language exactly.
        {{{0x0409, 1252}, {0x0407, 1200}}, 0x0407, {0x0407, 1200}},
        {{{0x0409, 1252}, {0x0407, 1252}}, 0x0407, {0x0407, 1252}},
        // The first entry of the user's primary language (same low 8 bits).
        {{{0x0409, 1252}, {0x0407, 1252}}, 0x0807, {0x0407, 1252}},
        {{{0x0C07, 1200}, {0x0807, 1252}}, 0x0407, {0x0C07, 1200}},
        // An exact match wins over an earlier entry of the same primary language.
        {{{0x0807, 1252}, {0x0407, 1200}}, 0x0407, {0x0407, 1200}},
        // Neutral before English.
        {{{0x0409, 1252}, {0x0000, 1200}}, 0x040C, {0x0000, 1200}},
        // English: 0x0009 exactly, else the first entry whose low 8 bits are 0x09.
        {{{0x0409, 1252}, {0x040C, 1252}}, 0x0407, {0x0409, 1252}},
        {{{0x0809, 1252}, {0x0409, 1252}}, 0x0407, {0x0809, 1252}},
        {{{0x0809, 1252}, {0x0009, 1200}}, 0x0407, {0x0009, 1200}},
        {{{0x0409, 1252}, {0x0407, 1252}}, 0x040C, {0x0409, 1252}},
        // Nothing fits: the first entry.
        {{{0x040C, 1252}, {0x0410, 1252}}, 0x0407, {0x040C, 1252}},
        {{{0x0411, 932}}, 0x0409, {0x0411, 932}},
    };
    for (const auto& c : cases) {
        const Translation chosen = CFileVersionInfo::ChooseTranslation(c.table, c.user);
        EXPECT_EQ(chosen.language, c.expected.language) << "user " << std::hex << c.user;
        EXPECT_EQ(chosen.codePage, c.expected.codePage) << "user " << std::hex << c.user;
    }
}

// FindTranslation returns a pointer into the given table, or nullptr. 0x0C07 has no exact entry,
// so the first entry with low byte 0x07, table[0], is returned. 0x0000 gives nullptr even though
// English entries exist, so the English and first-entry fallbacks are left to ChooseTranslation.
TEST(CFileVersionInfo, FindTranslationPrefersTheExactLanguage) {
    const std::vector<Translation> table = {{0x0807, 1252}, {0x0409, 1252}, {0x0407, 1200}};
    EXPECT_EQ(CFileVersionInfo::FindTranslation(table, 0x0407), &table[2]);
    EXPECT_EQ(CFileVersionInfo::FindTranslation(table, 0x0C07), &table[0]);
    EXPECT_EQ(CFileVersionInfo::FindTranslation(table, 0x0009), &table[1]);
    EXPECT_EQ(CFileVersionInfo::FindTranslation(table, 0x0000), nullptr);
    EXPECT_EQ(CFileVersionInfo::FindTranslation({}, 0x0409), nullptr);
}

// One file with an English and a German string table, English first.
FakeVersionService::Resource TwoLanguageResource() {
    FakeVersionService::Resource resource;
    // The root path "\\" carries the fixed file information; filling it with 0xAB makes its first
    // byte easy to check.
    resource.binaries["\\"] = FixedInfo(52, 0xAB);
    // The string keys below hold the language and the code page as four hex digits each: 0x0409
    // with 1252 (0x04E4) gives 040904E4.
    resource.binaries["\\VarFileInfo\\Translation"] = FakeVersionService::TranslationTable({{0x0409, 1252}, {0x0407, 1252}});
    resource.strings["\\StringFileInfo\\040904E4\\FileDescription"] = "Sample library";
    resource.strings["\\StringFileInfo\\040704E4\\FileDescription"] = "Beispielbibliothek";
    // Stored as OriginalFilename while kNames spells OriginalFileName;
    // GetValue("OriginalFileName") later still returns this string, so the case difference does
    // not stop the lookup.
    resource.strings["\\StringFileInfo\\040904E4\\OriginalFilename"] = "sample.dll";
    return resource;
}

// User 0x0407 picks the German table. 0x040C matches neither table language, and with no neutral
// entry it falls to the English one. 0x0409 matches exactly.
TEST(CFileVersionInfo, ReadsTheStringsOfTheChosenTranslation) {
    struct Case {
        std::uint16_t user;
        const char* description;
    } cases[] = {{0x0407, "Beispielbibliothek"}, {0x040C, "Sample library"}, {0x0409, "Sample library"}};
    for (const auto& c : cases) {
        FakeVersionService service;
        service.files["lib.dll"] = TwoLanguageResource();
        service.userLanguage = c.user;
        CFileVersionInfo info(service);
        ASSERT_TRUE(info.Create("lib.dll"));
        std::string value;
        ASSERT_TRUE(info.GetValue("filedescription", &value));
        EXPECT_EQ(value, c.description) << "user " << std::hex << c.user;
        // All twelve values are filled even though the chosen table holds only two strings; the
        // missing ones are empty.
        EXPECT_EQ(info.GetValues().size(), 12u);
        EXPECT_EQ(info.GetFixedFileInfo()[0], 0xAB);
    }
}

TEST(CFileVersionInfo, MissingStringsAndTablesGiveEmptyValues) {
    FakeVersionService service;
    auto& sparse = service.files["sparse.exe"];
    // Code page 1200 is 0x04B0, so this file's strings sit under 040704B0.
    sparse.binaries["\\VarFileInfo\\Translation"] = FakeVersionService::TranslationTable({{0x0407, 1200}});
    sparse.strings["\\StringFileInfo\\040704B0\\FileVersion"] = "1.0.0.7";
    sparse.strings["\\StringFileInfo\\040704B0\\ProductVersion"] = "1.0";
    // The strings exist but there is no translation table. Create still succeeds, no translation
    // is assumed, and every value stays empty.
    auto& noTable = service.files["notable.exe"];
    noTable.strings["\\StringFileInfo\\040904B0\\FileVersion"] = "4.0";
    // Two bytes cannot hold one four-byte entry, so this counts as having no usable table.
    auto& emptyTable = service.files["emptytable.exe"];
    emptyTable.binaries["\\VarFileInfo\\Translation"] = {0x09, 0x04};  // shorter than one entry
    emptyTable.strings["\\StringFileInfo\\040904B0\\FileVersion"] = "4.0";
    // The table names 0x0409 while the only string is under 0407, so the chosen translation finds
    // nothing.
    auto& otherTable = service.files["other.exe"];
    otherTable.binaries["\\VarFileInfo\\Translation"] = FakeVersionService::TranslationTable({{0x0409, 1200}});
    otherTable.strings["\\StringFileInfo\\040704B0\\FileVersion"] = "9.9";

    CFileVersionInfo info(service);
    const struct {
        const char* file;
        const char* fileVersion;
        const char* productVersion;
    } cases[] = {{"sparse.exe", "1.0.0.7", "1.0"}, {"notable.exe", "", ""}, {"emptytable.exe", "", ""}, {"other.exe", "", ""}};
    for (const auto& c : cases) {
        // Create returns true for all four files: missing strings and missing tables are not
        // failures.
        ASSERT_TRUE(info.Create(c.file)) << c.file;
        const auto& values = info.GetValues();
        ASSERT_EQ(values.size(), 12u) << c.file;
        for (std::size_t i = 0; i < 12; ++i) {
            const std::string name = kNames[i];
            // Only FileVersion and ProductVersion may be non-empty; every other name must come
            // back as an empty string.
            const char* expected = name == "FileVersion" ? c.fileVersion : (name == "ProductVersion" ? c.productVersion : "");
            EXPECT_EQ(values[i], expected) << c.file << " " << name;
        }
        // No fixed file information in these files.
        EXPECT_EQ(info.GetFixedFileInfo(), CFileVersionInfo::FixedFileInfo{}) << c.file;
    }
}

// Only a root block of exactly 52 bytes is copied. Empty, shorter and longer blocks leave the
// default value, and Create still succeeds.
TEST(CFileVersionInfo, FixedFileInfoOfAnotherLengthIsIgnored) {
    for (std::size_t size : {0, 48, 51, 53, 56}) {
        FakeVersionService service;
        auto& file = service.files["a.exe"];
        file.binaries["\\"] = FixedInfo(size, 0x11);
        CFileVersionInfo info(service);
        ASSERT_TRUE(info.Create("a.exe"));
        EXPECT_EQ(info.GetFixedFileInfo(), CFileVersionInfo::FixedFileInfo{}) << size;
    }
}

TEST(CFileVersionInfo, EachReadReplacesTheLastAndAFailedReadLeavesNothing) {
    FakeVersionService service;
    service.files["lib.dll"] = TwoLanguageResource();
    auto& second = service.files["second.exe"];
    second.binaries["\\VarFileInfo\\Translation"] = FakeVersionService::TranslationTable({{0x0409, 1200}});
    second.strings["\\StringFileInfo\\040904B0\\CompanyName"] = "Second";
    // The fake answers a load of an unknown path with this code, which must reach LastError
    // unchanged.
    service.missingError = 0x1234;

    CFileVersionInfo info(service);
    ASSERT_TRUE(info.Create("lib.dll"));
    std::string value;
    ASSERT_TRUE(info.GetValue("OriginalFileName", &value));
    EXPECT_EQ(value, "sample.dll");

    // second.exe has no OriginalFilename, so the value from lib.dll must not linger: GetValue
    // still succeeds, with an empty string.
    ASSERT_TRUE(info.Create("second.exe"));
    EXPECT_TRUE(info.GetValue("originalfilename", &value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(info.GetValue("companyname", &value));
    EXPECT_EQ(value, "Second");
    // second.exe has no root block, so the fixed information read from lib.dll is cleared as well.
    EXPECT_EQ(info.GetFixedFileInfo(), CFileVersionInfo::FixedFileInfo{});

    ASSERT_TRUE(info.Create("lib.dll"));
    // A failure right after a good read clears the values and the fixed information, while the
    // names set by the constructor stay.
    EXPECT_FALSE(info.Create("missing.exe"));
    EXPECT_EQ(info.LastError(), 0x1234u);
    EXPECT_TRUE(info.GetValues().empty());
    EXPECT_EQ(info.GetFixedFileInfo(), CFileVersionInfo::FixedFileInfo{});
    EXPECT_EQ(info.GetNames().size(), 12u);
    // Each Create loads exactly once through the service, failures included, in call order.
    EXPECT_EQ(service.loads, (std::vector<std::string>{"lib.dll", "second.exe", "lib.dll", "missing.exe"}));
}

TEST(CFileVersionInfo, GetValueIgnoresCaseAndKnowsOnlyTheTwelveNames) {
    FakeVersionService service;
    auto& file = service.files["a.exe"];
    file.binaries["\\VarFileInfo\\Translation"] = FakeVersionService::TranslationTable({{0x0409, 1200}});
    file.strings["\\StringFileInfo\\040904B0\\FileVersion"] = "2.5.0.45";
    CFileVersionInfo info(service);
    ASSERT_TRUE(info.Create("a.exe"));
    for (const char* name : {"FileVersion", "fileversion", "FILEVERSION", "fILEvERSION"}) {
        std::string value = "untouched";
        EXPECT_TRUE(info.GetValue(name, &value)) << name;
        EXPECT_EQ(value, "2.5.0.45") << name;
    }
    // A null output pointer is accepted; the name is known, so true is returned.
    EXPECT_TRUE(info.GetValue("specialbuild", nullptr));
    // A name must equal one of the twelve as a whole, ignoring only case. Extra spaces, a partial
    // name or a full sub-block path are refused, and the output stays untouched.
    for (const char* name : {"", "version", "FileVersion ", "File Version", "\\StringFileInfo\\040904B0\\FileVersion"}) {
        std::string value = "untouched";
        EXPECT_FALSE(info.GetValue(name, &value)) << name;
        EXPECT_EQ(value, "untouched");
    }
}

// After Reset the object looks as it does after a failed Create: no values, the default fixed
// information and twelve names.
TEST(CFileVersionInfo, ResetKeepsTheNames) {
    FakeVersionService service;
    service.files["lib.dll"] = TwoLanguageResource();
    CFileVersionInfo info(service);
    ASSERT_TRUE(info.Create("lib.dll"));
    info.Reset();
    EXPECT_TRUE(info.GetValues().empty());
    EXPECT_EQ(info.GetFixedFileInfo(), CFileVersionInfo::FixedFileInfo{});
    EXPECT_EQ(info.GetNames().size(), 12u);
}

}  // namespace
}  // namespace vormlift
