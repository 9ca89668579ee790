#pragma once

#include <string>

#include "platform/desktop.h"  // the styles and answers a report is given and gives back

namespace vormlift {

/// Thrown by ReportMessage when the user cancels: the run ends at once, and unwinding
/// runs every destructor on the way out. Deliberately not a std::exception, so that no
/// handler for ordinary failures can swallow it.
struct RunCancelled {};

/// The one way to tell the user something.
class Reporter {
public:
    virtual ~Reporter() = default;

    /// Tells the user `text` (lines separated by CR LF) with `style` (kStyleError or
    /// kStyleWarning, with kStyleYesNo for a question), OK and Cancel when `cancellable`.
    /// Returns the answer; kAnswerNone when nothing could be asked. Throws RunCancelled when
    /// a cancellable message is answered with Cancel.
    virtual int ReportMessage(const std::string& text, unsigned style, bool cancellable) = 0;

    /// Adds `line` (one line, no line break) to the run's support log when the run keeps one;
    /// never shown and never written to standard error. Never fails.
    virtual void Note(const std::string& line) { (void)line; }
};

}  // namespace vormlift
