/*
 * Maps one code point to lower or upper case with the invariant locale's rules, going through
 * UTF-16.
 */
#include <windows.h>

#include "platform/case_mapping.h"

namespace vormlift {

namespace {

// The invariant locale's mapping, as the file system compares names: one character to one.
char32_t MapWithSystem(char32_t character, DWORD flags) {
    wchar_t units[2];
    int count = 1;
    if (character >= 0x10000) {
        // 0x1F600 becomes 0xD83D then 0xDE00: 0xF600 shifted right by 10 is 0x3D, and its low ten
        // bits are 0x200.
        units[0] = static_cast<wchar_t>(0xD800 + ((character - 0x10000) >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + ((character - 0x10000) & 0x3FF));
        count = 2;
    } else {
        units[0] = static_cast<wchar_t>(character);
    }
    wchar_t mapped[2];
    // A result of a different length than the input cannot be one code point, so the character is
    // kept.
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, flags, units, count, mapped, 2, nullptr, nullptr, 0) != count)
        return character;
    if (count == 1) return mapped[0];
    // A mapped pair that is not a high surrogate followed by a low one is rejected, and the input
    // is kept.
    if (mapped[0] < 0xD800 || mapped[0] > 0xDBFF || mapped[1] < 0xDC00 || mapped[1] > 0xDFFF) return character;
    return 0x10000 + ((static_cast<char32_t>(mapped[0]) - 0xD800) << 10) + (mapped[1] - 0xDC00);
}

}  // namespace

char32_t SystemLowerCase(char32_t character) { return MapWithSystem(character, LCMAP_LOWERCASE); }
char32_t SystemUpperCase(char32_t character) { return MapWithSystem(character, LCMAP_UPPERCASE); }

}  // namespace vormlift
