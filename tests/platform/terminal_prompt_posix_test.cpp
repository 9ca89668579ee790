/*
 * Checks how a typed line is turned into the answer of a prompt's buttons, for a yes/no question,
 * an ok/cancel choice and a plain error prompt.
 */
#include "platform/terminal_prompt.h"

#include <gtest/gtest.h>

#include "platform/desktop.h"

namespace vormlift {
namespace {

TEST(TerminalPrompt, TypedLinesGiveTheAnswersOfTheButtons) {
    const unsigned question = kStyleWarning | kStyleYesNo;
    const unsigned cancellable = kStyleWarning | kStyleOkCancel;
    struct Case {
        const char* line;
        unsigned style;
        int expected;
    } cases[] = {
        {"j", question, kAnswerYes},        {"Ja", question, kAnswerYes},     {" y ", question, kAnswerYes},
        {"", question, kAnswerNo},          {"NEIN", question, kAnswerNo},    {"vielleicht", question, kAnswerNone},
        {"", cancellable, kAnswerOk},       {"ok", cancellable, kAnswerOk},   {"a", cancellable, kAnswerCancel},
        {"Abbrechen", cancellable, kAnswerCancel}, {"x", cancellable, kAnswerNone},
        {"anything", kStyleError, kAnswerOk},
    };
    // Case and surrounding spaces don't matter. An empty line takes No or Ok. An unknown word
    // gives no answer. An error prompt answers Ok to anything.
    for (const auto& c : cases) EXPECT_EQ(AnswerFromLine(c.line, c.style), c.expected) << "'" << c.line << "'";
}

}  // namespace
}  // namespace vormlift
