#include "report/message_reporter.h"

#include "platform/desktop.h"
#include "platform/process.h"

namespace vormlift {

MessageReporter::MessageReporter(Process& process, Desktop& desktop, std::string caption)
    : m_process(process), m_desktop(desktop), m_caption(std::move(caption)) {}

int MessageReporter::ReportMessage(const std::string& text, unsigned style, bool cancellable) {
    std::string record = m_caption + ": ";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        record += text[i];
    }
    record += '\n';
    m_process.WriteDiagnostic(record);

    if (m_silent) return kAnswerNone;
    const unsigned type = style + (cancellable ? kStyleOkCancel : 0u);
    const int answer = m_desktop.ShowMessage(m_caption, text, type);
    if (cancellable && answer == kAnswerCancel) throw RunCancelled{};
    return answer;
}

}  // namespace vormlift
