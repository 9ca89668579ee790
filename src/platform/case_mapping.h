#pragma once

#include <string>

namespace vormlift {

/// UTF-8 text with its letters mapped to lower or upper case by the system's Unicode tables
/// (ICU on Linux, LCMapStringEx on Windows), each character on its own and without a
/// language's rules, so that both platforms give the same text: a final "Σ" lowers to "σ",
/// "ß" stays, and so do the Turkish "İ" and "ı" (Windows's invariant casing keeps them).
/// Bytes that are not valid UTF-8 are kept as they are.
std::string ToLower(const std::string& text);
std::string ToUpper(const std::string& text);

/// 0 when both texts are equal after upper-casing, otherwise the sign of their byte-wise
/// (unsigned) comparison after upper-casing.
int CompareIgnoringCase(const std::string& left, const std::string& right);

/// One character (beyond ASCII) mapped by the system's tables; the character itself where
/// the system has no mapping for it. One implementation per platform.
char32_t SystemLowerCase(char32_t character);
char32_t SystemUpperCase(char32_t character);

}  // namespace vormlift
