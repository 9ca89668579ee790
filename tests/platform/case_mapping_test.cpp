// Case folding from the system's Unicode tables: the same table on Linux (ICU) and Windows
// (LCMapStringEx), so one job file gives the same records on both.
#include "platform/case_mapping.h"

#include <gtest/gtest.h>

#include "app/vormlift_app.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_notification_area.h"
#include "fakes/fake_process.h"
#include "fakes/fake_version_service.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace vormlift {
namespace {

struct Folding {
    const char* script;
    const char* upper;
    const char* lower;
};

// Each row folds both ways: upper to lower and lower to upper.
const Folding kFoldings[] = {
    {"Latin with diacritics", "ÀÉÎÕÜ ÇÑ ŁÓDŹ ŐŰ ȘABLON ȚARĂ ĞÜL", "àéîõü çñ łódź őű șablon țară ğül"},
    {"Latin beyond Latin-1", "ƁƊ ǄǇ Ɐ Ẁ", "ɓɗ ǆǉ ɐ ẁ"},
    {"Greek", "ΑΒΓ ΆΈΉΊΌΎΏ ΟΔΟΣ", "αβγ άέήίόύώ οδοσ"},
    {"Cyrillic", "ҐРУПА ЁЖИК ЄЇІЎ ЉЊЏ ӘҚҢ", "ґрупа ёжик єїіў љњџ әқң"},
    {"Armenian", "ԱԲԳ", "աբգ"},
    {"Fullwidth", "ＡＢＣ", "ａｂｃ"},
    {"ASCII with digits and signs", "INSTALL_2-X.Y", "install_2-x.y"},
};

TEST(CaseMapping, FoldsEveryScriptBothWays) {
    for (const auto& f : kFoldings) {
        EXPECT_EQ(ToLower(f.upper), f.lower) << f.script;
        EXPECT_EQ(ToUpper(f.lower), f.upper) << f.script;
        EXPECT_EQ(CompareIgnoringCase(f.upper, f.lower), 0) << f.script;
    }
}

// One character to one, without context or locale, as both systems map file names.
TEST(CaseMapping, MapsCharacterByCharacterWithoutLocaleRules) {
    const struct {
        const char* input;
        const char* lower;
        const char* upper;
    } cases[] = {
        // The Turkish dotted capital and dotless small i have no invariant pair: they stay.
        {"İSTANBUL", "İstanbul", "İSTANBUL"},
        {"ısparta", "ısparta", "ıSPARTA"},
        {"ΣΟΦΟΣ", "σοφοσ", "ΣΟΦΟΣ"},           // no final-sigma rule
        {"Straße", "straße", "STRAßE"},        // ß stays one letter
        {"×÷ ½ €", "×÷ ½ €", "×÷ ½ €"},        // no letters
        {"Ǆ", "ǆ", "Ǆ"},                       // title-case pairs
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToLower(c.input), c.lower) << c.input;
        EXPECT_EQ(ToUpper(c.input), c.upper) << c.input;
    }
    EXPECT_EQ(ToLower(std::string("A\xC3Z\xFF\xED\xA0\x80")), std::string("a\xC3z\xFF\xED\xA0\x80"));  // not UTF-8
}

// The loader stores names and keywords folded: the records of one job file are the same on
// both platforms, and /runjob with the folded name selects the job.
TEST(CaseMapping, JobFileRecordsCarryTheFoldedNames) {
    testing::TempDir programDir;
    std::string xml = "<vormlift>";
    for (const auto& f : kFoldings) {
        xml += std::string("<job><name>") + f.upper + "</name><conditioned>" + f.upper + " C</conditioned></job>";
    }
    programDir.Write("Vormlift.xml", xml + "<job><name>İ Σ</name></job></vormlift>");
    auto files = MakeFileSystem();
    testing::FakeDesktop desktop;
    testing::FakeNotificationArea notifications;
    FakeVersionService versions;
    testing::FakeProcess process(programDir.Path() + "Vormlift.exe",
                                 "\"" + programDir.Path() + "Vormlift.exe\" /silent /runjob nothing");
    CVormliftApp app(PlatformServices{*files, desktop, process, notifications, versions});
    app.InitInstance();
    std::vector<std::string> names, expected;
    for (const auto& job : app.Jobs()) names.push_back(job->m_strName + "|" + job->m_strConditioned);
    for (const auto& f : kFoldings) expected.push_back(std::string(f.lower) + "|" + f.lower + " c");
    expected.push_back("İ σ|");
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace vormlift
