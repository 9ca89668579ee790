/*
 * Checks the two number readers for job values. ParseNumber reads like strtol into an int: it
 * skips leading white space, takes one optional sign, stops at the first non-digit, gives 0 when
 * no digit follows, and clamps out-of-range values to INT_MIN or INT_MAX. ParseBalloonTimeout uses
 * that number only for text made of ASCII digits: empty text gives 0, and any other text gives
 * 10000.
 */
#include "jobfile/job_values.h"

#include <gtest/gtest.h>

namespace vormlift {
namespace {

TEST(JobValues, NumberRuleReadsLikeStrtol) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"10000", 10000},   {"1e3", 1},          {"abc", 0},           {"", 0},
        {" 500", 500},      {"\t\n 7x", 7},      {"-250", -250},       {"+42", 42},
        {"--1", 0},         {"+-1", 0},          {"- 5", 0},           {"0042", 42},
        {"2147483647", 2147483647},              {"2147483648", 2147483647},
        {"99999999999999999999", 2147483647},   {"-2147483648", -2147483647 - 1},
        {"-2147483649", -2147483647 - 1},        {"-99999999999999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseNumber(c.text), c.expected) << "'" << c.text << "'";
}

TEST(JobValues, BalloonTimeoutIsTheNumberOnlyForDigits) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"20000", 20000}, {"", 0},         {"0", 0},           {"-1", 10000},
        {"+5", 10000},    {" 5", 10000},   {"5s", 10000},      {"99999999999", 2147483647},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseBalloonTimeout(c.text), c.expected) << "'" << c.text << "'";
    EXPECT_TRUE(IsDigitsOnly(""));
    // IsDigitsOnly accepts only ASCII 0 to 9, so the UTF-8 bytes of a full-width digit fail; empty
    // text counts as digits only, which is why ParseBalloonTimeout turns "" into 0.
    EXPECT_FALSE(IsDigitsOnly("１"));  // a full-width digit is not a digit
}

}  // namespace
}  // namespace vormlift
