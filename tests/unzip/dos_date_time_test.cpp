#include "unzip/dos_date_time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>

namespace vormlift {
namespace {

std::uint32_t Dos(int year, int month, int day, int hour, int minute, int second) {
    const std::uint32_t date = ((year - 1980) << 9) | (month << 5) | day;
    const std::uint32_t time = (hour << 11) | (minute << 5) | (second / 2);
    return (date << 16) | time;
}

TEST(DosDateTimeToLocalTime, GivesTheLocalTimeOfTheFields) {
    // Winter and summer dates: daylight saving time is that of the date itself.
    const int cases[][6] = {
        {1980, 1, 1, 0, 0, 0},     {2021, 7, 15, 13, 45, 58}, {2021, 1, 15, 12, 0, 0},
        {2000, 2, 29, 23, 59, 58}, {2037, 12, 31, 6, 30, 2},  {2107, 12, 31, 23, 59, 58},
    };
    for (const auto& c : cases) {
        const std::int64_t seconds = DosDateTimeToLocalTime(Dos(c[0], c[1], c[2], c[3], c[4], c[5]));
        const std::time_t asTime = static_cast<std::time_t>(seconds);
        const std::tm* local = std::localtime(&asTime);
        ASSERT_NE(local, nullptr) << c[0];
        EXPECT_EQ(local->tm_year + 1900, c[0]);
        EXPECT_EQ(local->tm_mon + 1, c[1]);
        EXPECT_EQ(local->tm_mday, c[2]);
        EXPECT_EQ(local->tm_hour, c[3]);
        EXPECT_EQ(local->tm_min, c[4]);
        EXPECT_EQ(local->tm_sec, c[5]);
    }
    // One DOS second step is two seconds.
    EXPECT_EQ(DosDateTimeToLocalTime(Dos(2021, 7, 15, 13, 45, 58)) - DosDateTimeToLocalTime(Dos(2021, 7, 15, 13, 45, 56)), 2);
}

TEST(DosDateTimeToLocalTime, RejectsFieldsOutOfRange) {
    const std::uint32_t date = ((2021 - 1980) << 9) | (7 << 5) | 15;
    const std::uint32_t noon = 12 << 11;
    struct Case {
        const char* what;
        std::uint32_t value;
    } cases[] = {
        {"month 0", (((2021 - 1980) << 9) | (0 << 5) | 15) << 16 | noon},
        {"month 13", (((2021 - 1980) << 9) | (13 << 5) | 15) << 16 | noon},
        {"month 15", (((2021 - 1980) << 9) | (15 << 5) | 15) << 16 | noon},
        {"day 0", (((2021 - 1980) << 9) | (7 << 5) | 0) << 16 | noon},
        {"all zero", 0},
        {"hour 24", date << 16 | (24 << 11)},
        {"hour 31", date << 16 | (31 << 11)},
        {"minute 60", date << 16 | noon | (60 << 5)},
        {"minute 63", date << 16 | noon | (63 << 5)},
        {"second 60", date << 16 | noon | 30},
        {"second 62", date << 16 | noon | 31},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(DosDateTimeToLocalTime(c.value), std::invalid_argument) << c.what;
    }
}

}  // namespace
}  // namespace vormlift
