/*
 * Builds the single record that is written when a run ends on an unexpected failure. It is built
 * in a fixed stack buffer, so writing it needs no allocation. The file also derives the caption
 * used for this record and for other messages from the program file's name.
 */
#include "app/internal_error.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "platform/path_style.h"
#include "platform/process.h"

namespace vormlift {

namespace {

const char kFallbackCaption[] = "Vormlift";
const char kInternalErrorText[] = "Der Vorgang wurde wegen eines internen Fehlers abgebrochen: ";

// One record of bounded length, kept on the stack.
class FixedRecord {
public:
    void Append(std::string_view text) {
        // One byte stays free for the LF that Finish adds. Once the record is full, later appends
        // copy nothing.
        std::size_t length = std::min(text.size(), kCapacity - 1 - m_size);  // room for the final LF
        while (length > 0 && length < text.size() && IsContinuationByte(text[length])) --length;
        std::memcpy(m_bytes + m_size, text.data(), length);
        m_size += length;
    }

    std::string_view Finish() {
        // m_size is at most kCapacity - 1 here, so the LF fits.
        m_bytes[m_size++] = '\n';
        return std::string_view(m_bytes, m_size);
    }

private:
    static constexpr std::size_t kCapacity = 1024;

    static bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

    char m_bytes[kCapacity];
    std::size_t m_size = 0;
};

}  // namespace

std::string CaptionFromProgramPath(const std::string& programPath) {
    const std::string name = NameWithoutExtension(programPath, kPathSeparator);
    // Falls back when the path has no name left once the extension is removed.
    return name.empty() ? kFallbackCaption : name;
}

void WriteInternalErrorRecord(Process& process, std::string_view caption, std::string_view what) {
    FixedRecord record;
    record.Append(caption.empty() ? std::string_view(kFallbackCaption) : caption);
    record.Append(": ");
    record.Append(kInternalErrorText);
    record.Append(what);
    process.WriteDiagnostic(record.Finish());
}

}  // namespace vormlift
