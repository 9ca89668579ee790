#pragma once

#include <string>

namespace vormlift {

/// Asks for the answer to a message on the controlling terminal when standard input is one.
/// The message text is shown there first unless standard error is that terminal (where its
/// record already stands). Enter alone gives the default button: Yes or OK. Without a
/// terminal, or at the end of input, returns OK, or No for a Yes/No question.
int AskOnTerminal(const std::string& caption, const std::string& text, unsigned style);

/// What the terminal shows for a message of `style`: the text (CR LF as LF) on lines of its
/// own when `withText`, then the question with the default answer in upper case.
std::string TerminalPrompt(const std::string& caption, const std::string& text, unsigned style, bool withText);

/// The answer that a typed line gives for a message of `style`; 0 when the line fits no button.
int AnswerFromLine(const std::string& line, unsigned style);

}  // namespace vormlift
