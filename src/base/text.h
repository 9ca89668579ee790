#pragma once

#include <cstdint>
#include <string>

namespace vormlift {

/// Sides for TrimChar.
enum TrimSide : int { kTrimStart = 1, kTrimEnd = 2, kTrimBoth = 3 };

/// Removes the run of `ch` from the chosen sides of `text`, in place. Always returns true.
bool TrimChar(std::string& text, char ch, int sides);

/// Decodes the UTF-8 sequence at `pos` of `text` into `cp`; returns its length, or 0 when it
/// is not a valid sequence. Case mapping: platform/case_mapping.h.
std::size_t DecodeUtf8(const std::string& text, std::size_t pos, char32_t& cp);

/// Appends the UTF-8 form of the code point `cp` to `out`.
void AppendUtf8(std::string& out, char32_t cp);

/// `text` with every CR LF written as LF alone, as records on standard error and the Linux
/// dialogs show line breaks.
std::string WithoutCarriageReturns(const std::string& text);

/// The last part of `path` after `separator`, without its extension: "Vormlift" for
/// "C:\\Tools\\Vormlift.exe". Empty when nothing is left.
std::string NameWithoutExtension(const std::string& path, char separator);

/// A system error code as the messages show it: "0x" and upper-case hexadecimal digits.
std::string FormatErrorCode(std::uint32_t code);

}  // namespace vormlift
