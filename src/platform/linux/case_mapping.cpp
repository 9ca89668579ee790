// ICU is in the process already: libxml2 links it.
#include <unicode/uchar.h>

#include "platform/case_mapping.h"

namespace vormlift {

namespace {

// The Turkish dotted capital and dotless small i: Windows's invariant casing keeps both as they
// are, and names must fold alike on both platforms.
bool IsTurkishI(char32_t character) { return character == 0x130 || character == 0x131; }

}  // namespace

// The simple mappings, one character to one: the full ones of u_strToLower depend on the
// neighbours (final sigma) and may lengthen the text ("İ" to "i" and a combining dot), which
// Windows does neither.
char32_t SystemLowerCase(char32_t character) {
    return IsTurkishI(character) ? character : static_cast<char32_t>(u_tolower(static_cast<UChar32>(character)));
}

char32_t SystemUpperCase(char32_t character) {
    return IsTurkishI(character) ? character : static_cast<char32_t>(u_toupper(static_cast<UChar32>(character)));
}

}  // namespace vormlift
