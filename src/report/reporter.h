#pragma once

#include <string>

#include "platform/desktop.h"  // the styles and answers a report is given and gives back

namespace vormlift {

/// Thrown by ReportMessage when the user cancels: the run ends at once, and unwinding
/// runs every destructor on the way out. Deliberately not a std::exception, so that no
/// handler for ordinary failures can swallow it.
struct RunCancelled {};

/// How much a support log record matters to whoever reads it.
enum class LogLevel { kInfo, kWarning, kError };

/// The one way to tell the user something.
class Reporter {
public:
    virtual ~Reporter() = default;

    /// Tells the user `text` (lines separated by CR LF) with `style` (kStyleError or
    /// kStyleWarning, with kStyleYesNo for a question), OK and Cancel when `cancellable`.
    /// Returns the answer; kAnswerNone when nothing could be asked. Throws RunCancelled when
    /// a cancellable message is answered with Cancel.
    virtual int ReportMessage(const std::string& text, unsigned style, bool cancellable) = 0;

    /// Adds a record of `level` with `text` to the run's support log when the run keeps one;
    /// never shown and never written to standard error. Never fails.
    virtual void Log(LogLevel level, const std::string& text) {
        (void)level;
        (void)text;
    }

    /// A record of something that happened as planned.
    void Note(const std::string& text) { Log(LogLevel::kInfo, text); }

    /// A record of something that did not go as planned but was not reported to the user.
    void Warn(const std::string& text) { Log(LogLevel::kWarning, text); }
};

}  // namespace vormlift
