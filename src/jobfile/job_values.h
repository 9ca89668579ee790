#pragma once

#include <string>

namespace vormlift {

/// A decimal integer read the way strtol reads it with base 10: leading white space,
/// an optional sign, digits up to the first other character; 0 without digits; values
/// outside the 32-bit range saturate at 2147483647 or -2147483648.
int ParseNumber(const std::string& text);

/// ParseNumber, but `fallback` for the empty text (an element that is empty or missing).
int ParseNumberOr(const std::string& text, int fallback);

/// True when every character is a decimal digit; the empty text counts as digits only.
bool IsDigitsOnly(const std::string& text);

/// The display time of a balloon: the number when the text is digits only, else 10000.
int ParseBalloonTimeout(const std::string& text);

}  // namespace vormlift
