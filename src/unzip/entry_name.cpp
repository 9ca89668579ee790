/*
 * Prepares ZIP entry names for writing. A name flagged or already valid as UTF-8 is kept, and any
 * other is read byte by byte through the code page table. A name is refused when it is empty,
 * starts with a separator, holds a colon or has a ".." part. A trailing separator marks a
 * directory, and a relative path is built from the name without its empty and "." parts.
 */
#include "unzip/entry_name.h"

#include <cstdint>

#include "base/text.h"

namespace vormlift {

namespace {

// Code page 437, bytes 0x80 to 0xFF; the lower half is ASCII.
constexpr char16_t kCodePage437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const std::string& text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        std::size_t length = 0;
        // The narrower second-byte ranges refuse overlong forms after E0 and F0, surrogates after
        // ED (ED A0 80 would be U+D800), and code points above U+10FFFF after F4.
        std::uint32_t low = 0x80, high = 0xBF;  // the range of the second byte
        if (lead < 0x80) {
            ++pos;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // The sequence's length is checked against the text before its second byte is read.
        if (pos + length > text.size()) return false;
        const auto second = static_cast<unsigned char>(text[pos + 1]);
        if (second < low || second > high) return false;
        for (std::size_t i = 2; i < length; ++i) {
            if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return false;
        }
        pos += length;
    }
    return true;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string EntryNameAsUtf8(const std::string& stored, bool flaggedUtf8) {
    // An unflagged name that happens to be valid UTF-8, pure ASCII among them, is kept as it is;
    // one invalid byte converts the whole name.
    if (flaggedUtf8 || IsValidUtf8(stored)) return stored;
    std::string converted;
    converted.reserve(stored.size() * 2);
    for (const char c : stored) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            converted += c;
        } else {
            AppendUtf8(converted, kCodePage437[byte - 0x80]);
        }
    }
    return converted;
}

bool IsSafeEntryName(const std::string& name) {
    if (name.empty() || IsSeparator(name.front())) return false;
    // A colon anywhere is refused, as in a drive prefix such as "C:".
    if (name.find(':') != std::string::npos) return false;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = name.find_first_of("/\\", start);
        const std::string::size_type length = (end == std::string::npos ? name.size() : end) - start;
        // Only a part that is exactly ".." is refused: "..." and "a.." pass, and "a\..\b" is
        // caught as well, since both separators split.
        if (length == 2 && name.compare(start, 2, "..") == 0) return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

bool NamesDirectory(const std::string& name) { return !name.empty() && IsSeparator(name.back()); }

std::string EntryPath(const std::string& name, char separator) {
    std::string path;
    std::string::size_type start = 0;
    // The bound includes the size so the part after the last separator is handled; "./a//b/"
    // yields "a", the separator and "b".
    while (start <= name.size()) {
        std::string::size_type end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string::size_type length = end - start;
        // ".." parts are kept here, because IsSafeEntryName is what refuses them.
        if (length != 0 && !(length == 1 && name[start] == '.')) {
            if (!path.empty()) path += separator;
            path.append(name, start, length);
        }
        start = end + 1;
    }
    return path;
}

}  // namespace vormlift
