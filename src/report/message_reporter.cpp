#include "report/message_reporter.h"

#include <exception>

#include "base/text.h"
#include "platform/desktop.h"
#include "platform/process.h"
#include "platform/stop_request.h"
#include "report/support_log.h"

namespace vormlift {

MessageReporter::MessageReporter(Process& process, Desktop& desktop, std::string caption, const StopRequest* stop)
    : m_process(process), m_desktop(desktop), m_caption(std::move(caption)), m_stop(stop) {}

MessageReporter::~MessageReporter() = default;

int MessageReporter::ReportMessage(const std::string& text, unsigned style, bool cancellable) {
    m_reported = true;
    const std::string record = m_caption + ": " + WithoutCarriageReturns(text);
    m_process.WriteDiagnostic(record + "\n");
    Log(LevelOfMessage(style), record);

    // Asked to stop: the answer is known, nobody is kept waiting for a box.
    if (m_stop != nullptr && m_stop->Requested()) {
        if (cancellable) throw RunCancelled{};
        return kAnswerNone;
    }
    if (m_silent) return kAnswerNone;
    const unsigned type = style + (cancellable ? kStyleOkCancel : 0u);
    const int answer = m_desktop.ShowMessage(m_caption, text, type);
    Note("Antwort: " + AnswerName(answer));
    // A stop asked for while the box was shown ends the run as its Cancel would.
    if (cancellable && (answer == kAnswerCancel || (m_stop != nullptr && m_stop->Requested()))) throw RunCancelled{};
    return answer;
}

}  // namespace vormlift

namespace vormlift {

void MessageReporter::Log(LogLevel level, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_logMutex);
    if (!m_log) return;
    try {
        m_log->AppendLine(LogRecord(m_process.Timestamp(), level, text));
    } catch (const std::exception&) {
        // Out of memory for one line: the log loses it, the run goes on.
    }
}

void MessageReporter::SetLog(std::unique_ptr<AppendingFile> log) {
    std::lock_guard<std::mutex> lock(m_logMutex);
    m_log = std::move(log);
}

}  // namespace vormlift
