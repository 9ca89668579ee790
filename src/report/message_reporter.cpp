#include "report/message_reporter.h"

#include <exception>

#include "base/text.h"
#include "platform/desktop.h"
#include "platform/process.h"
#include "platform/stop_request.h"

namespace vormlift {

MessageReporter::MessageReporter(Process& process, Desktop& desktop, std::string caption, const StopRequest* stop)
    : m_process(process), m_desktop(desktop), m_caption(std::move(caption)), m_stop(stop) {}

MessageReporter::~MessageReporter() = default;

int MessageReporter::ReportMessage(const std::string& text, unsigned style, bool cancellable) {
    m_reported = true;
    const std::string record = m_caption + ": " + WithoutCarriageReturns(text) + "\n";
    m_process.WriteDiagnostic(record);
    AppendToLog(record);

    // Asked to stop: the answer is known, nobody is kept waiting for a box.
    if (m_stop != nullptr && m_stop->Requested()) {
        if (cancellable) throw RunCancelled{};
        return kAnswerNone;
    }
    if (m_silent) return kAnswerNone;
    const unsigned type = style + (cancellable ? kStyleOkCancel : 0u);
    const int answer = m_desktop.ShowMessage(m_caption, text, type);
    // A stop asked for while the box was shown ends the run as its Cancel would.
    if (cancellable && (answer == kAnswerCancel || (m_stop != nullptr && m_stop->Requested()))) throw RunCancelled{};
    return answer;
}

}  // namespace vormlift

namespace vormlift {

void MessageReporter::Note(const std::string& line) { AppendToLog(line + "\n"); }

void MessageReporter::SetLog(std::unique_ptr<AppendingFile> log) {
    std::lock_guard<std::mutex> lock(m_logMutex);
    m_log = std::move(log);
}

void MessageReporter::AppendToLog(const std::string& entry) {
    std::lock_guard<std::mutex> lock(m_logMutex);
    if (!m_log) return;
    try {
        m_log->Append(m_process.Timestamp() + " " + entry);
    } catch (const std::exception&) {
        // Out of memory for one line: the log loses it, the run goes on.
    }
}

}  // namespace vormlift
