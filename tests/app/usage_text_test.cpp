// The usage text for a terminal of 80 columns and for a message box in a proportional font.
#include "app/usage_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

namespace vormlift {
namespace {

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Characters, not bytes: the German texts hold umlauts, each one column.
std::size_t Columns(const std::string& line) {
    std::size_t columns = 0;
    for (const unsigned char c : line) columns += (c & 0xC0) != 0x80;
    return columns;
}

TEST(UsageText, FitsATerminalOf80Columns) {
    for (const char* caption : {"vormlift", "Vormlift", "Setup2"}) {
        const std::string text = UsageText(caption);
        ASSERT_EQ(text.back(), '\n');
        for (const std::string& line : LinesOf(text)) {
            EXPECT_LE(Columns(line), 79u) << caption << ": " << line;
            EXPECT_EQ(line.find_last_not_of(' ') + 1, line.size()) << "trailing blanks: " << line;
        }
    }
}

TEST(UsageText, TheMessageBoxHasShortLinesWithEveryParameterWhole) {
    const std::string text = UsageBoxText("Vormlift");
    const std::vector<std::string> lines = LinesOf(text);
    for (const std::string& line : lines) {
        EXPECT_LE(Columns(line), kUsageBoxLineLength) << line;
        // Columns of blanks mean nothing in a proportional font: only a line's start is set in.
        const std::size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos) {
            EXPECT_EQ(line.find("   ", start), std::string::npos) << line;
        }
    }
    for (const std::string parameter :
         {"/jobfile PFAD", "/runjob NAME", "/silent", "/log PFAD", "/?, /help, -h, --help", "/version, --version"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), parameter), lines.end()) << parameter;
    }
    EXPECT_EQ(lines.front(), "Vormlift " + ProgramVersion());
    EXPECT_NE(text.find("Aufruf:\nVormlift [/jobfile PFAD]"), std::string::npos);
    EXPECT_NE(text.find("3  die Befehlszeile war nicht verwendbar\n"), std::string::npos);
}

TEST(UsageText, TerminalAndMessageBoxSayTheSame) {
    // The same words, laid out differently: every word of one is a word of the other.
    const auto words = [](const std::string& text) {
        std::istringstream stream(text);
        std::vector<std::string> all;
        for (std::string word; stream >> word;) all.push_back(word);
        std::sort(all.begin(), all.end());
        return all;
    };
    std::vector<std::string> terminal = words(UsageText("Vormlift"));
    std::vector<std::string> box = words(UsageBoxText("Vormlift"));
    // The terminal's first line names the version with a colon, the box's stands alone.
    std::replace(terminal.begin(), terminal.end(), std::string(ProgramVersion() + ":"), ProgramVersion());
    std::sort(terminal.begin(), terminal.end());
    EXPECT_EQ(terminal, box);
}

}  // namespace
}  // namespace vormlift
