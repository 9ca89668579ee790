#include "report/message_reporter.h"

#include "base/text.h"
#include "platform/desktop.h"
#include "platform/process.h"

namespace vormlift {

MessageReporter::MessageReporter(Process& process, Desktop& desktop, std::string caption)
    : m_process(process), m_desktop(desktop), m_caption(std::move(caption)) {}

int MessageReporter::ReportMessage(const std::string& text, unsigned style, bool cancellable) {
    m_process.WriteDiagnostic(m_caption + ": " + WithoutCarriageReturns(text) + "\n");

    if (m_silent) return kAnswerNone;
    const unsigned type = style + (cancellable ? kStyleOkCancel : 0u);
    const int answer = m_desktop.ShowMessage(m_caption, text, type);
    if (cancellable && answer == kAnswerCancel) throw RunCancelled{};
    return answer;
}

}  // namespace vormlift
