#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/text.h"
#include "platform/case_mapping.h"
#include "platform/desktop.h"
#include "platform/linux/stop_request.h"
#include "platform/freedesktop/terminal_prompt.h"

namespace vormlift {

int AnswerFromLine(const std::string& line, unsigned style) {
    std::string word = ToLower(line);
    TrimChar(word, ' ', kTrimBoth);
    const unsigned buttons = style & kStyleButtonMask;
    if (buttons == kStyleYesNo) {
        if (word.empty() || word == "j" || word == "ja" || word == "y" || word == "yes") return kAnswerYes;
        if (word == "n" || word == "nein" || word == "no") return kAnswerNo;
        return kAnswerNone;
    }
    if (buttons == kStyleOkCancel) {
        if (word == "a" || word == "abbrechen" || word == "c" || word == "cancel") return kAnswerCancel;
        if (word.empty() || word == "o" || word == "ok") return kAnswerOk;
        return kAnswerNone;
    }
    return kAnswerOk;
}

namespace {

// True when standard error writes to the controlling terminal, which "/dev/tty" opens, so that
// the record of the message is already on it. The device numbers cannot tell: a descriptor of
// "/dev/tty" reports that device, not the terminal behind it. The terminal whose session is
// ours is the controlling one.
bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) && ::tcgetsid(STDERR_FILENO) == ::getsid(0);
}

constexpr ssize_t kStopAsked = -2;

// Reads one byte of standard input: what read gives, or kStopAsked when a stop was asked for
// first (Ctrl+C while the prompt waits).
ssize_t ReadUnlessStopped(char& c) {
    pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0}, {StopRequestDescriptor(), POLLIN, 0}};
    for (;;) {
        const int count = ::poll(ready, ready[1].fd >= 0 ? 2 : 1, -1);
        if (count < 0 && errno == EINTR) continue;
        if (count > 0 && ready[1].revents != 0) return kStopAsked;
        break;
    }
    ssize_t got;
    while ((got = ::read(STDIN_FILENO, &c, 1)) < 0 && errno == EINTR) {
    }
    return got;
}

}  // namespace

std::string TerminalPrompt(const std::string& caption, const std::string& text, unsigned style, bool withText) {
    const unsigned buttons = style & kStyleButtonMask;
    std::string prompt;
    if (withText) prompt = caption + ": " + WithoutCarriageReturns(text) + "\n";
    return prompt + caption + (buttons == kStyleYesNo       ? " - [J]a / [n]ein? "
                               : buttons == kStyleOkCancel ? " - [O]K / [a]bbrechen? "
                                                            : " - [O]K ");
}

int AskOnTerminal(const std::string& caption, const std::string& text, unsigned style) {
    const unsigned buttons = style & kStyleButtonMask;
    const int fallback = buttons == kStyleYesNo ? kAnswerNo : kAnswerOk;
    if (!::isatty(STDIN_FILENO)) return fallback;
    const int tty = ::open("/dev/tty", O_WRONLY | O_CLOEXEC);
    if (tty < 0) return fallback;

    std::string prompt = TerminalPrompt(caption, text, style, !StandardErrorIsTerminal());
    int answer = kAnswerNone;
    while (answer == kAnswerNone) {
        (void)!::write(tty, prompt.data(), prompt.size());
        prompt = TerminalPrompt(caption, text, style, false);  // the text once, the question again
        std::string line;
        char c;
        ssize_t got;
        while ((got = ReadUnlessStopped(c)) == 1 && c != '\n') line += c;
        if (got == kStopAsked) {
            // The run is asked to end: as if Cancel was typed, where the message offers it.
            answer = buttons == kStyleOkCancel ? kAnswerCancel : fallback;
            (void)!::write(tty, "\n", 1);
            break;
        }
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
