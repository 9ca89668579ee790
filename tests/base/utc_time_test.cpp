/*
 * Checks ParseValidityEnd, which reads a date or a UTC time into seconds since 1970. A bare date
 * means the end of that day, so it yields the following midnight.
 */
#include "base/utc_time.h"

#include <gtest/gtest.h>

namespace vormlift {
namespace {

constexpr std::int64_t kDay = 86400;
// 2027-01-31T00:00:00Z.
constexpr std::int64_t k20270131 = 1801353600;

TEST(ParseValidityEnd, ReadsDatesAndUtcTimes) {
    struct Case {
        const char* text;
        std::int64_t end;
    } cases[] = {
        {"1970-01-01", kDay},  // a date is valid through its whole day
        {"1970-01-01T00:00:00Z", 0},
        {"2027-01-31", k20270131 + kDay},
        {"2027-01-31T12:00:00Z", k20270131 + 12 * 3600},
        {"2027-01-31T13:00:00+01:00", k20270131 + 12 * 3600},
        {"2027-01-31T11:30:00-00:30", k20270131 + 12 * 3600},
        {"2027-01-31T23:59:59Z", k20270131 + kDay - 1},
        {"2024-02-29", 1709164800 + kDay},  // a leap day
        {"2000-02-29T00:00:00Z", 951782400},  // divisible by 400: a leap year
        {"2026-12-31", 1798675200 + kDay},
        {"9999-12-31", 253402214400 + kDay},
    };
    // An offset is taken off the local time, so 13:00 at +01:00 and 11:30 at -00:30 both give
    // 12:00 UTC.
    for (const auto& c : cases) {
        const auto end = ParseValidityEnd(c.text);
        ASSERT_TRUE(end.has_value()) << c.text;
        EXPECT_EQ(*end, c.end) << c.text;
    }
}

TEST(ParseValidityEnd, RefusesWhatIsNoDayOrTime) {
    // The format is exact. It needs a four-digit year, two-digit fields, a colon in any offset,
    // upper-case T and Z, no fractions or blanks, real calendar days from 1970 on, and ASCII
    // digits only.
    const char* const refused[] = {
        "",
        "2027-1-31",
        "2027-01-31 ",
        " 2027-01-31",
        "2027/01/31",
        "27-01-31",
        "2027-00-10",
        "2027-13-01",
        "2027-02-29",  // not a leap year
        "1900-02-29",  // divisible by 100: not a leap year
        "2027-04-31",
        "2027-01-00",
        "1969-12-31",
        "2027-01-31T12:00:00",  // a local time: which zone is unknown
        "2027-01-31T12:00Z",
        "2027-01-31T24:00:00Z",
        "2027-01-31T12:60:00Z",
        "2027-01-31T12:00:60Z",
        "2027-01-31T12:00:00.5Z",
        "2027-01-31T12:00:00z",
        "2027-01-31t12:00:00Z",
        "2027-01-31T12:00:00+0100",
        "2027-01-31T12:00:00+24:00",
        "2027-01-31T12:00:00ZZ",
        "2027-01-31x",
        "+2027-01-31",
        "２０２７-01-31",
    };
    // Every refused text must give no value at all.
    for (const char* text : refused) EXPECT_FALSE(ParseValidityEnd(text).has_value()) << text;
}

}  // namespace
}  // namespace vormlift
