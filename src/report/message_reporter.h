#pragma once

#include <string>

#include "report/reporter.h"

namespace vormlift {

class Desktop;
class Process;

/// Reports as message boxes on the desktop, and as one record per report on the process's
/// standard error, silent mode included.
class MessageReporter : public Reporter {
public:
    /// `caption` heads every message box and record. Process and desktop must outlive the object.
    MessageReporter(Process& process, Desktop& desktop, std::string caption);

    /// Writes the record "caption: text" (CR LF written as LF) to standard error, then shows
    /// the message unless silent. In silent mode returns kAnswerNone and never cancels.
    int ReportMessage(const std::string& text, unsigned style, bool cancellable) override;

    /// Silent: no message is shown; every report behaves as if OK had been pressed.
    void SetSilent(bool silent) { m_silent = silent; }

    const std::string& Caption() const { return m_caption; }

private:
    Process& m_process;
    Desktop& m_desktop;
    std::string m_caption;
    bool m_silent = false;
};

}  // namespace vormlift
