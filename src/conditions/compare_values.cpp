/*
 * Orders two texts for a condition in one of three ways: by raw bytes, by the number their digits
 * form, or run by run with digit runs compared by value. CompareValues picks the way by the method
 * name. CompareLogical uses ExtractRun to cut both texts and applies the byte order or the digit
 * value to each pair of runs.
 */
#include "conditions/compare_values.h"

#include <cstdint>

namespace vormlift {

namespace {

constexpr std::int32_t kNumberLimit = 2147483647;

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Byte-wise comparison, bytes as unsigned values; a proper beginning of the other text is
// the smaller.
int CompareOrdinal(const std::string& left, const std::string& right) {
    const std::size_t common = left.size() < right.size() ? left.size() : right.size();
    for (std::size_t i = 0; i < common; ++i) {
        const auto l = static_cast<unsigned char>(left[i]);
        const auto r = static_cast<unsigned char>(right[i]);
        if (l != r) return l < r ? -1 : 1;
    }
    if (left.size() == right.size()) return 0;
    return left.size() < right.size() ? -1 : 1;
}

// Decimal value of the digits of `text` (other bytes skipped), saturating at 2147483647.
std::int32_t NumberOfDigits(const std::string& text) {
    std::int32_t value = 0;
    for (char ch : text) {
        if (!IsDigit(ch)) continue;
        const std::int32_t digit = ch - '0';
        // Once saturated the value stays at the limit, since the limit exceeds (limit - digit) /
        // 10 for every digit; for example "1.2.10" gives 1210.
        value = value > (kNumberLimit - digit) / 10 ? kNumberLimit : value * 10 + digit;
    }
    return value;
}

}  // namespace

std::string ExtractRun(const std::string& text, std::size_t start, bool& isDigitRun) {
    isDigitRun = false;
    if (start >= text.size()) return std::string();
    isDigitRun = IsDigit(text[start]);
    std::size_t end = start + 1;
    while (end < text.size() && IsDigit(text[end]) == isDigitRun) ++end;
    return text.substr(start, end - start);
}

int CompareLogical(const std::string& reference, const std::string& blockValue) {
    // Identical texts are settled at once. Otherwise the loop ends as soon as one text runs out,
    // since every pass consumes at least one byte of each text.
    if (reference == blockValue) return 0;
    std::size_t referencePos = 0;
    std::size_t blockPos = 0;
    for (;;) {
        bool referenceDigits = false;
        bool blockDigits = false;
        const std::string referenceRun = ExtractRun(reference, referencePos, referenceDigits);
        const std::string blockRun = ExtractRun(blockValue, blockPos, blockDigits);
        referencePos += referenceRun.size();
        blockPos += blockRun.size();
        if (referenceRun.empty() || blockRun.empty()) {
            if (referenceRun.empty() && blockRun.empty()) return 0;
            return referenceRun.empty() ? -1 : 1;
        }
        // Digit runs compare by value, so "v10" is greater than "v9" although the bytes say the
        // reverse, and "07" equals "7"; only the sign of the difference counts. Both numbers lie
        // in 0 to 2147483647, so the subtraction cannot overflow.
        const int step = (referenceDigits && blockDigits)
                             ? NumberOfDigits(referenceRun) - NumberOfDigits(blockRun)
                             : CompareOrdinal(referenceRun, blockRun);
        if (step != 0) return step;
    }
}

bool CompareValues(const std::string& method, const std::string& reference, const std::string& blockValue,
                   int& result) {
    if (method == "valence") {
        result = CompareOrdinal(reference, blockValue);
    } else if (method == "numeric") {
        result = NumberOfDigits(reference) - NumberOfDigits(blockValue);
    } else if (method == "logical" || method.empty()) {
        result = CompareLogical(reference, blockValue);
    } else {
        return false;
    }
    return true;
}

}  // namespace vormlift
