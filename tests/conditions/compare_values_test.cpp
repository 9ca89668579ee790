#include "conditions/compare_values.h"

#include <gtest/gtest.h>

#include <string>

namespace vormlift {
namespace {

int Sign(int value) { return value > 0 ? 1 : (value < 0 ? -1 : 0); }

// '+' reference greater, '-' block value greater, '0' equal.
int SignOf(char expected) { return expected == '+' ? 1 : (expected == '-' ? -1 : 0); }

constexpr int kAnyValue = 0x7A7A7A7A;

TEST(CompareValues, MethodsTable) {
    struct Case {
        std::string reference;
        std::string blockValue;
        char valence;
        char numeric;
        char logical;
        int exactLogical;  // kAnyValue: only the sign is fixed
    } cases[] = {
        // The worked comparisons.
        {"2", "10", '+', '-', '-', kAnyValue},
        {"Build 9b", "Build 10a", '+', '-', '-', kAnyValue},
        {"Rev 2.10", "Rev 2.9", '-', '+', '+', kAnyValue},
        {"1.007", "1.7", '-', '+', '0', kAnyValue},
        {"1.2", "1.2.0", '-', '-', '-', -1},
        {"1a", "a1", '-', '0', '-', kAnyValue},
        {"5", "", '+', '+', '+', 1},
        {"abc", "ABC", '+', '0', '+', kAnyValue},
        // Equal texts are equal under every method.
        {"", "", '0', '0', '0', 0},
        {"1.2.3", "1.2.3", '0', '0', '0', 0},
        {"Größe 1", "Größe 1", '0', '0', '0', 0},
        // Numbers saturate at 2147483647: all values above compare equal.
        {"2147483648", "99999999999999999999", '-', '0', '0', kAnyValue},
        {"2147483647", "2147483648", '-', '0', '0', kAnyValue},
        {"2147483646", "2147483647", '-', '-', '-', kAnyValue},
        {"v99999999999a", "v2147483647a", '+', '0', '0', kAnyValue},
        // Numeric joins all digits of a text into one number.
        {"1.2.3-b4", "1234", '-', '0', '-', kAnyValue},
        {"2.0.13", "2013", '-', '0', '-', kAnyValue},
        {"V10", "10", '+', '0', '+', kAnyValue},
        {"no digits", "0", '+', '0', '+', kAnyValue},
        {"", "0", '-', '0', '-', -1},
        // Leading zeros count for nothing in digit runs.
        {"007", "7", '-', '0', '0', kAnyValue},
        {"1.0", "1.00", '-', '-', '0', kAnyValue},
        // Logical: a digit run against an other run compares by bytes (digits sort first).
        {"x1", "xa", '-', '+', '-', kAnyValue},
        {"1", "-", '+', '+', '+', kAnyValue},
        // Bytes are unsigned: every byte above 0x7F is greater than every byte below 0x80.
        {"\xC3\xA4", "z", '+', '0', '+', kAnyValue},
        {"a\x80", "a\x7F", '+', '0', '+', kAnyValue},
        // A lower-case letter is greater than any upper-case one.
        {"a", "Z", '+', '0', '+', kAnyValue},
        // A proper beginning of the other text is the smaller.
        {"Build", "Build 1", '-', '-', '-', kAnyValue},
        // Nothing is trimmed.
        {" 1", "1", '-', '0', '-', kAnyValue},
        // Only 0x30 to 0x39 are digits: no sign, no separator, no other script's digits.
        {"-5", "5", '-', '0', '-', kAnyValue},
        {"\xD9\xA3", "3", '+', '-', '+', kAnyValue},  // ARABIC-INDIC DIGIT THREE
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("reference '" + c.reference + "', block value '" + c.blockValue + "'");
        const struct {
            const char* method;
            char expected;
        } methods[] = {{"valence", c.valence}, {"numeric", c.numeric}, {"logical", c.logical}, {"", c.logical}};
        for (const auto& m : methods) {
            int result = kAnyValue;
            ASSERT_TRUE(CompareValues(m.method, c.reference, c.blockValue, result)) << m.method;
            EXPECT_EQ(Sign(result), SignOf(m.expected)) << "method '" << m.method << "'";
        }
        const int logical = CompareLogical(c.reference, c.blockValue);
        EXPECT_EQ(Sign(logical), SignOf(c.logical));
        if (c.exactLogical != kAnyValue) {
            EXPECT_EQ(logical, c.exactLogical);
        }
    }
}

TEST(CompareValues, UnknownMethodIsNotRecognised) {
    for (const char* method : {"Numeric", "LOGICAL", "valence ", "numerisch", "ordinal", " "}) {
        int result = 42;
        EXPECT_FALSE(CompareValues(method, "1", "2", result)) << "'" << method << "'";
        EXPECT_EQ(result, 42);
    }
}

TEST(ExtractRun, CutsRunsOfOneKind) {
    struct Case {
        std::string text;
        std::size_t start;
        std::string run;
        bool digits;
    } cases[] = {
        {"", 0, "", false},
        {"abc", 3, "", false},
        {"abc", 17, "", false},
        {"Build 10a", 0, "Build ", false},
        {"Build 10a", 6, "10", true},
        {"Build 10a", 7, "0", true},
        {"Build 10a", 8, "a", false},
        {"007", 0, "007", true},
        {"1.2.0", 1, ".", false},
        {"-5", 0, "-", false},
        {"\xC3\xA4\x31", 0, "\xC3\xA4", false},
    };
    for (const auto& c : cases) {
        bool digits = !c.digits;
        EXPECT_EQ(ExtractRun(c.text, c.start, digits), c.run) << "'" << c.text << "' at " << c.start;
        EXPECT_EQ(digits, c.digits) << "'" << c.text << "' at " << c.start;
    }
}

}  // namespace
}  // namespace vormlift
