/*
 * Checks the text helpers: trimming runs of one character, comparing without case, mapping case in
 * UTF-8, writing error codes in hex, cutting a name's extension and turning CRLF into LF.
 */
#include "base/text.h"
#include "platform/case_mapping.h"

#include <gtest/gtest.h>

namespace vormlift {
namespace {

TEST(TrimChar, RemovesRunsFromTheChosenSides) {
    struct Case {
        const char* input;
        char ch;
        int sides;
        const char* expected;
    } cases[] = {
        {"", ' ', kTrimBoth, ""},
        {"    ", ' ', kTrimBoth, ""},
        {"abc", ' ', kTrimBoth, "abc"},
        {"  a b  ", ' ', kTrimBoth, "a b"},
        {"  a b  ", ' ', kTrimStart, "a b  "},
        {"  a b  ", ' ', kTrimEnd, "  a b"},
        {"C:\\dir\\\\", '\\', kTrimEnd, "C:\\dir"},
        {"\\\\\\", '\\', kTrimEnd, ""},
        {"\t x\t", ' ', kTrimBoth, "\t x\t"},
    };
    // Only the chosen character is trimmed, so the tabs around " x" stay when blanks are trimmed.
    for (const auto& c : cases) {
        std::string text = c.input;
        TrimChar(text, c.ch, c.sides);
        EXPECT_EQ(text, c.expected) << "input '" << c.input << "' sides " << c.sides;
    }
}

TEST(CompareIgnoringCase, FoldsLettersBeyondAscii) {
    EXPECT_EQ(CompareIgnoringCase("/JobFile", "/jobfile"), 0);
    EXPECT_EQ(CompareIgnoringCase("/SILENT", "/silent"), 0);
    // Whatever ß folds to, "Größe" and "GRÖßE" must fold alike, so both calls give one result.
    EXPECT_EQ(CompareIgnoringCase("Größe", "GRÖSSE"), CompareIgnoringCase("GRÖßE", "GRÖSSE"));
    EXPECT_EQ(CompareIgnoringCase("Äpfel", "äPFEL"), 0);
    EXPECT_LT(CompareIgnoringCase("/jobfil", "/jobfile"), 0);
    EXPECT_GT(CompareIgnoringCase("/runjob", "/jobfile"), 0);
    // Upper-cased bytes are compared unsigned: a non-ASCII letter sorts after ASCII.
    EXPECT_GT(CompareIgnoringCase("ä", "z"), 0);
}

TEST(CaseMapping, MapsLatinGreekAndCyrillic) {
    EXPECT_EQ(ToLower("INSTALL Ärger ÖL ÜBER ÀÉÎ ŁÓDŹ ΑΒΓ ДОМ"), "install ärger öl über àéî łódź αβγ дом");
    EXPECT_EQ(ToUpper("install ärger öl über àéî łódź αβγ дом"), "INSTALL ÄRGER ÖL ÜBER ÀÉÎ ŁÓDŹ ΑΒΓ ДОМ");
    // ß stays as it is, and Ÿ, whose lower case lies in another block, maps to ÿ.
    EXPECT_EQ(ToLower("straße ÿ Ÿ"), "straße ÿ ÿ");
    // × and ÷ sit among the Latin-1 letters but are not letters, so they stay unchanged.
    EXPECT_EQ(ToLower("×÷"), "×÷");
    // Bytes that are not UTF-8 pass through unchanged.
    EXPECT_EQ(ToLower(std::string("A\xC3Z\xFF")), std::string("a\xC3z\xFF"));
}

TEST(FormatErrorCode, WritesHexWithPrefix) {
    EXPECT_EQ(FormatErrorCode(2), "0x2");
    EXPECT_EQ(FormatErrorCode(0x3D), "0x3D");
    // Hex digits are upper case, with no padding, across the full unsigned 32-bit range.
    EXPECT_EQ(FormatErrorCode(0xFFFFFFFFu), "0xFFFFFFFF");
}

TEST(NameWithoutExtension, TakesTheLastPartWithoutItsExtension) {
    const struct {
        const char* path;
        char separator;
        const char* name;
    } rows[] = {
        {"C:\\Tools\\Setup2.exe", '\\', "Setup2"}, {"/opt/app/vormlift", '/', "vormlift"},
        {"/opt/app.d/vormlift", '/', "vormlift"},      {"a.b.exe", '\\', "a.b"},
        {"/opt/app/", '/', ""},                        {".exe", '\\', ""},
    };
    // Only the last part loses its extension, and only from its last dot. The dot in "app.d" is
    // ignored, "a.b.exe" keeps "a.b", and ".exe" leaves nothing.
    for (const auto& row : rows) EXPECT_EQ(NameWithoutExtension(row.path, row.separator), row.name) << row.path;
}

TEST(WithoutCarriageReturns, WritesEveryCrLfAsLfAlone) {
    EXPECT_EQ(WithoutCarriageReturns("a\r\nb\r\n"), "a\nb\n");
    EXPECT_EQ(WithoutCarriageReturns("a\rb\n\r"), "a\rb\n\r");  // a lone CR stays
}

}  // namespace
}  // namespace vormlift
