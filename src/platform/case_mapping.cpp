/*
 * Maps UTF-8 text to one case, character by character. ASCII letters are flipped in place. Other
 * valid sequences are decoded, passed to the system's per-character mapping and encoded again.
 * Undecodable bytes are copied unchanged.
 */
#include "platform/case_mapping.h"

#include "base/text.h"

namespace vormlift {

namespace {

template <typename Mapping>
std::string MapLetters(const std::string& text, char ascii, Mapping map) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char byte = text[pos];
        // ASCII, nearly every name: without a call into the system.
        if (static_cast<unsigned char>(byte) < 0x80) {
            // Flipping bit 0x20 turns 'A' (0x41) into 'a' (0x61) and back; ascii picks which
            // 26-letter range is flipped.
            out += byte >= ascii && byte < ascii + 26 ? static_cast<char>(byte ^ 0x20) : byte;
            ++pos;
            continue;
        }
        char32_t character;
        const std::size_t length = DecodeUtf8(text, pos, character);
        if (length == 0) {
            out += text[pos++];
            continue;
        }
        AppendUtf8(out, map(character));
        pos += length;
    }
    return out;
}

}  // namespace

std::string ToLower(const std::string& text) { return MapLetters(text, 'A', SystemLowerCase); }
std::string ToUpper(const std::string& text) { return MapLetters(text, 'a', SystemUpperCase); }

int CompareIgnoringCase(const std::string& left, const std::string& right) {
    const int order = ToUpper(left).compare(ToUpper(right));
    // Reduces compare's result to -1, 0 or 1.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace vormlift
