#include "platform/freedesktop/terminal_prompt.h"

#include <gtest/gtest.h>

#include "platform/desktop.h"

namespace vormlift {
namespace {

// Case and surrounding spaces are ignored; an empty line gives the default button, Yes or OK; an
// unknown word gives kAnswerNone; and an error style accepts any line as OK.
TEST(TerminalPrompt, TypedLinesGiveTheAnswersOfTheButtons) {
    const unsigned question = kStyleWarning | kStyleYesNo;
    const unsigned cancellable = kStyleWarning | kStyleOkCancel;
    struct Case {
        const char* line;
        unsigned style;
        int expected;
    } cases[] = {
        {"j", question, kAnswerYes},        {"Ja", question, kAnswerYes},     {" y ", question, kAnswerYes},
        {"", question, kAnswerYes},         {"NEIN", question, kAnswerNo},    {"vielleicht", question, kAnswerNone},
        {"", cancellable, kAnswerOk},       {"ok", cancellable, kAnswerOk},   {"a", cancellable, kAnswerCancel},
        {"Abbrechen", cancellable, kAnswerCancel}, {"x", cancellable, kAnswerNone},
        {"anything", kStyleError, kAnswerOk},
    };
    for (const auto& c : cases) EXPECT_EQ(AnswerFromLine(c.line, c.style), c.expected) << "'" << c.line << "'";
}

// Enter alone gives the default button, which the prompt shows in upper case; the text comes
// first only where standard error has not already put it on the terminal.
TEST(TerminalPrompt, ShowsTheTextWhereStandardErrorIsNotTheTerminal) {
    const std::string text = "Die JobFile konnte nicht gefunden werden.\r\nHilfe anzeigen?";
    const unsigned question = kStyleWarning | kStyleYesNo;
    // The "\r\n" in the text becomes "\n", and with the last argument true the text comes first,
    // prefixed with the title and a colon, before the button line.
    EXPECT_EQ(TerminalPrompt("Setup2", text, question, true),
              "Setup2: Die JobFile konnte nicht gefunden werden.\nHilfe anzeigen?\nSetup2 - [J]a / [n]ein? ");
    EXPECT_EQ(TerminalPrompt("Setup2", text, question, false), "Setup2 - [J]a / [n]ein? ");
    EXPECT_EQ(TerminalPrompt("V", "x", kStyleError | kStyleOkCancel, true), "V: x\nV - [O]K / [a]bbrechen? ");
}

}  // namespace
}  // namespace vormlift
