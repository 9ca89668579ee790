// The progress line on a terminal: measured in columns, never wider than the terminal, the
// percentage always kept.
#include <gtest/gtest.h>

#include "platform/linux/terminal_line.h"

namespace vormlift {
namespace {

// "更新" is two wide characters (four columns); "é" written as e and a combining accent is one.
TEST(TerminalLineTest, WidthCountsColumnsNotCharactersOrBytes) {
    struct Case {
        const char* text;
        std::size_t width;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xE6\x9B\xB4\xE6\x96\xB0", 4},                // 更新
        {"/tmp/\xE6\x9B\xB4\xE6\x96\xB0.txt", 13},       // /tmp/更新.txt
        {"e\xCC\x81", 1},                                // e + combining acute
        {"\xEF\xBC\xA1", 2},                             // fullwidth A
        {"\xF0\x9F\x98\x80", 2},                         // an emoji
        {"\xFF", 1},                                     // an invalid byte: shown as "?"
        {"\xE6\x9B", 2},                                 // a cut sequence: two "?"
    };
    for (const Case& c : cases) EXPECT_EQ(TerminalWidth(c.text), c.width) << c.text;
}

TEST(TerminalLineTest, ControlCharactersNeverReachTheTerminal) {
    EXPECT_EQ(TerminalSafe("a\x1b]0;title\x07" "b"), "a?]0;title?b");
    EXPECT_EQ(TerminalSafe("line\r\nnext\xC2\x9B" "x"), "line??next?x");  // C1 CSI too
    EXPECT_EQ(TerminalSafe("\xC0\xAF"), "??");                            // an overlong "/"
    const std::string line = FitProgressLine({"Vormlift - job", "5 %", "", "a\x1b[2Jb"}, 80);
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
}

TEST(TerminalLineTest, TheLineFitsAndKeepsThePercentage) {
    std::string wideName = "/srv/\xE6\x9B\xB4\xE6\x96\xB0";  // /srv/更新 and many more wide characters
    for (int i = 0; i < 40; ++i) wideName += "\xE6\x96\x87\xE4\xBB\xB6";  // 文件
    wideName += "/ende.txt";
    const ProgressLineParts parts{"Vormlift - Aktualisierung", "43 %", "Objekt 2 von 6", wideName};
    for (std::size_t columns : {200, 120, 80, 60, 40, 30, 20, 12, 8}) {
        const std::string line = FitProgressLine(parts, columns);
        EXPECT_LE(TerminalWidth(line), columns - 1) << columns << ": " << line;
        EXPECT_NE(line.find("43 %"), std::string::npos) << columns << ": " << line;
    }
    // Room enough: everything, in order.
    EXPECT_EQ(FitProgressLine({"V - j", "43 %", "Objekt 2 von 6", "/a/b"}, 80), "V - j: 43 %, Objekt 2 von 6: /a/b");
    EXPECT_EQ(FitProgressLine({"V - j", "0 %", "", "Warte"}, 80), "V - j: 0 % Warte");
    // The name gives way in its middle, its start and end kept.
    const std::string at80 = FitProgressLine(parts, 80);
    EXPECT_EQ(at80.rfind("Vormlift - Aktualisierung: 43 %, Objekt 2 von 6: /srv/", 0), 0u) << at80;
    EXPECT_NE(at80.find("..."), std::string::npos) << at80;
    EXPECT_EQ(at80.substr(at80.size() - 9), "/ende.txt") << at80;
    EXPECT_GE(TerminalWidth(at80), 75u);  // the room is used, not left empty
    // Narrower: the name goes first, then the caption's end, then the counter.
    EXPECT_EQ(FitProgressLine(parts, 50), "Vormlift - Aktualisierung: 43 %, Objekt 2 von 6");
    EXPECT_EQ(FitProgressLine(parts, 40), "Vormlift - Akt...: 43 %, Objekt 2 von 6");
    EXPECT_EQ(FitProgressLine(parts, 32), "Vormli...: 43 %, Objekt 2 von 6");
    EXPECT_EQ(FitProgressLine(parts, 20), "Vormlift -...: 43 %");
    EXPECT_EQ(FitProgressLine(parts, 12), "43 %");
    EXPECT_EQ(FitProgressLine(parts, 5), "43 %");
}

TEST(TerminalLineTest, AWideCharacterIsNeverSplitAtTheCut) {
    std::string name;
    for (int i = 0; i < 30; ++i) name += "\xE6\x96\x87";  // 文, 60 columns
    for (std::size_t columns = 30; columns < 70; ++columns) {
        const std::string line = FitProgressLine({"V", "1 %", "", name}, columns);
        EXPECT_LE(TerminalWidth(line), columns - 1) << columns;
        EXPECT_EQ(TerminalSafe(line), line) << columns;  // whole characters only
    }
}

}  // namespace
}  // namespace vormlift
