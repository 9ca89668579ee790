#pragma once

#include <string>

namespace vormlift {

/// Asks for the answer to a message on the controlling terminal when standard input is one
/// (the message text itself has already gone to standard error). Without a terminal, or at
/// the end of input, returns OK, or No for a Yes/No question.
int AskOnTerminal(const std::string& caption, unsigned style);

/// The answer that a typed line gives for a message of `style`; 0 when the line fits no button.
int AnswerFromLine(const std::string& line, unsigned style);

}  // namespace vormlift
