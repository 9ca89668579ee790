/*
 * Asks for a message's answer on a terminal. AskOnTerminal writes the prompt to /dev/tty and reads
 * a line from standard input, and AnswerFromLine turns that line into an answer. A line that fits
 * no button gives kAnswerNone, which makes AskOnTerminal ask again; end of input gives the
 * fallback.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "base/text.h"
#include "platform/desktop.h"
#include "platform/terminal_prompt.h"

namespace vormlift {

int AnswerFromLine(const std::string& line, unsigned style) {
    std::string word = ToLower(line);
    TrimChar(word, ' ', kTrimBoth);
    const unsigned buttons = style & kStyleButtonMask;
    if (buttons == kStyleYesNo) {
        if (word == "j" || word == "ja" || word == "y" || word == "yes") return kAnswerYes;
        // An empty line picks the default, which is the button whose letter the prompt shows in
        // capitals.
        if (word.empty() || word == "n" || word == "nein" || word == "no") return kAnswerNo;
        return kAnswerNone;
    }
    if (buttons == kStyleOkCancel) {
        if (word == "a" || word == "abbrechen" || word == "c" || word == "cancel") return kAnswerCancel;
        if (word.empty() || word == "o" || word == "ok") return kAnswerOk;
        return kAnswerNone;
    }
    // Other styles have only OK, whatever was typed.
    return kAnswerOk;
}

int AskOnTerminal(const std::string& caption, unsigned style) {
    const unsigned buttons = style & kStyleButtonMask;
    const int fallback = buttons == kStyleYesNo ? kAnswerNo : kAnswerOk;
    if (!::isatty(STDIN_FILENO)) return fallback;
    const int tty = ::open("/dev/tty", O_WRONLY | O_CLOEXEC);
    if (tty < 0) return fallback;

    const std::string prompt = caption + (buttons == kStyleYesNo       ? " - [j]a / [N]ein? "
                                          : buttons == kStyleOkCancel ? " - [O]K / [a]bbrechen? "
                                                                       : " - [O]K ");
    int answer = kAnswerNone;
    while (answer == kAnswerNone) {
        (void)!::write(tty, prompt.data(), prompt.size());
        // Read one byte at a time, so nothing past the newline is taken from standard input.
        std::string line;
        char c;
        ssize_t got;
        while ((got = ::read(STDIN_FILENO, &c, 1)) == 1 && c != '\n') line += c;
        // A partial last line before end of input is still judged. If it fits no button, the next
        // turn reads nothing and falls back.
        if (got <= 0 && line.empty()) {
            answer = fallback;  // end of input: nobody can answer
            break;
        }
        answer = AnswerFromLine(line, style);
    }
    ::close(tty);
    return answer;
}

}  // namespace vormlift
