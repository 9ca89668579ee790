/*
 * Reads the integers of job-file fields: ParseNumber scans like strtol in base 10, saturating at
 * the 32-bit limits; ParseNumberOr adds a fallback for empty text; and ParseBalloonTimeout accepts
 * only all-digit text.
 */
#include "jobfile/job_values.h"

#include <climits>

namespace vormlift {

namespace {
bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

int ParseNumber(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size() && IsCSpace(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';

    long long value = 0;  // kept within one step of the 32-bit range
    for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
        value = value * 10 + (text[pos] - '0');
        // Capping at INT_MAX + 1 prevents overflow yet keeps "-2147483648" exact; "9999999999"
        // stops at 2147483648 and returns INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return value > INT_MAX ? INT_MIN : static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

int ParseNumberOr(const std::string& text, int fallback) { return text.empty() ? fallback : ParseNumber(text); }

bool IsDigitsOnly(const std::string& text) {
    for (char c : text) {
        if (!IsDigit(c)) return false;
    }
    return true;
}

// Empty text is digits only and gives 0; any sign or letter gives 10000.
int ParseBalloonTimeout(const std::string& text) { return IsDigitsOnly(text) ? ParseNumber(text) : 10000; }

}  // namespace vormlift
