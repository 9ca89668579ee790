/*
 * Small text helpers: trimming a repeated character, reading and writing one UTF-8 code point,
 * formatting error codes, dropping CR before LF, and taking a file name without its extension.
 */
#include "base/text.h"

#include <cstdio>

#include "base/path.h"

namespace vormlift {

bool TrimChar(std::string& text, char ch, int sides) {
    if ((sides & kTrimStart) && !text.empty() && text.front() == ch) {
        // npos means every character is `ch`, so the whole text goes: "---" trimmed at the start
        // is empty.
        const auto first = text.find_first_not_of(ch);
        text.erase(0, first == std::string::npos ? text.size() : first);
    }
    if ((sides & kTrimEnd) && !text.empty() && text.back() == ch) {
        const auto last = text.find_last_not_of(ch);
        text.erase(last == std::string::npos ? 0 : last + 1);
    }
    return true;
}

std::size_t DecodeUtf8(const std::string& text, std::size_t pos, char32_t& cp) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        // 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4 would pass
        // U+10FFFF, so they are refused.
        return 0;
    }
    if (pos + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    return length;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string FormatErrorCode(std::uint32_t code) {
    char digits[16];
    // Sixteen bytes hold "0x", up to eight digits and the terminator. No zeros pad the digits, so
    // 5 gives "0x5".
    std::snprintf(digits, sizeof digits, "0x%X", static_cast<unsigned>(code));
    return digits;
}

std::string WithoutCarriageReturns(const std::string& text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR just before LF is dropped; a lone CR stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        plain += text[i];
    }
    return plain;
}

std::string NameWithoutExtension(const std::string& path, char separator) {
    std::string name = LastPart(path, separator);
    // The dot is sought in the last part only, so "a.b/c" gives "c" and "x.tar.gz" gives "x.tar".
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

}  // namespace vormlift
