// The shape of a support log record.
#include "report/support_log.h"

#include "platform/desktop.h"

namespace vormlift {

const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::kError:
            return "ERROR";
        case LogLevel::kWarning:
            return "WARN";
        case LogLevel::kInfo:
            // kInfo leaves the switch rather than returning, so a value outside the enum also gets
            // INFO.
            break;
    }
    return "INFO";
}

LogLevel LevelOfMessage(unsigned style) {
    // Only the icon bits decide, so a warning with kStyleYesNo added still gives WARN.
    switch (style & kStyleIconMask) {
        case kStyleError:
            return LogLevel::kError;
        case kStyleWarning:
            return LogLevel::kWarning;
        default:
            return LogLevel::kInfo;
    }
}

std::string AnswerName(int answer) {
    switch (answer) {
        case kAnswerOk:
            return "OK";
        case kAnswerCancel:
            return "Abbrechen";
        case kAnswerYes:
            return "Ja";
        case kAnswerNo:
            return "Nein";
        default:
            // Also covers kAnswerNone and any unknown value.
            return "keine";
    }
}

std::string LogRecord(const std::string& time, LogLevel level, const std::string& text) {
    std::string record = time + " " + LevelName(level) + " ";
    const std::size_t start = record.size();
    // Set by CR or by LF; any run of them, as in CR LF or a blank line, yields one separator.
    bool lineEnded = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            lineEnded = true;
            continue;
        }
        // The check against start keeps a text that begins with line ends from starting with " |
        // ". For example, "a\r\n\r\nb" becomes "a | b".
        if (lineEnded && record.size() > start) record += " | ";
        lineEnded = false;
        record += c;
    }
    return record;
}

}  // namespace vormlift
