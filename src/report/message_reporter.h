#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "report/reporter.h"

namespace vormlift {

class AppendingFile;
class Desktop;
class Process;
class StopRequest;

/// Reports as message boxes on the desktop, and as one record per report on the process's
/// standard error, silent mode included; with a support log, also as the same record there.
class MessageReporter : public Reporter {
public:
    /// `caption` heads every message box and record. Process, desktop and `stop` (when given)
    /// must outlive the object.
    MessageReporter(Process& process, Desktop& desktop, std::string caption, const StopRequest* stop = nullptr);
    ~MessageReporter() override;

    /// Writes the record "caption: text" (CR LF written as LF) to standard error and to the
    /// support log, then shows the message unless silent, and logs the answer. In silent mode returns kAnswerNone and never cancels. Once
    /// the system asked the run to stop, nothing more is shown: a cancellable message throws
    /// RunCancelled after its record (silent mode too), any other returns kAnswerNone.
    int ReportMessage(const std::string& text, unsigned style, bool cancellable) override;

    /// Appends one record (see LogRecord) with the current time to the support log, when there
    /// is one. May be called from any thread. A record that cannot be written is lost; the run
    /// goes on.
    void Log(LogLevel level, const std::string& text) override;

    /// The support log that records and notes go to from now on; null: none.
    void SetLog(std::unique_ptr<AppendingFile> log);

    /// True once anything has been reported (shown or not).
    bool AnythingReported() const { return m_reported; }

    /// Silent: no message is shown; every report behaves as if OK had been pressed.
    void SetSilent(bool silent) { m_silent = silent; }

    const std::string& Caption() const { return m_caption; }

private:
    Process& m_process;
    Desktop& m_desktop;
    std::string m_caption;
    const StopRequest* m_stop;
    bool m_silent = false;
    bool m_reported = false;
    std::mutex m_logMutex;
    std::unique_ptr<AppendingFile> m_log;
};

}  // namespace vormlift
