#include "unzip/dos_date_time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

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

namespace vormlift {
namespace {

// Runs `body` with the time zone `zone` (POSIX TZ value), then restores the one before.
template <typename Body>
void InZone(const char* zone, Body body) {
#ifdef _WIN32
    (void)zone;
    body();  // the C library's zone names differ: the zone the tests run in
#else
    const char* before = std::getenv("TZ");
    const std::string saved = before != nullptr ? before : "";
    setenv("TZ", zone, 1);
    tzset();
    body();
    if (before != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
#endif
}

TEST(DosTimeConverter, GivesWhatTheDirectConversionGivesAlsoWhereTheClockChanges) {
    // Days on which the clock goes forward or back, by an hour or by half an hour, and an
    // ordinary day; every minute with a changing second, also repeated and out of order.
    struct Zone {
        const char* tz;
        int year, month, day;
    } zones[] = {
        {"Europe/Berlin", 2021, 3, 28},      {"Europe/Berlin", 2021, 10, 31},
        {"Australia/Lord_Howe", 2021, 10, 3}, {"Australia/Lord_Howe", 2021, 4, 4},
        {"America/St_Johns", 2021, 11, 7},   {"UTC", 2021, 7, 15},
    };
    for (const auto& zone : zones) {
        InZone(zone.tz, [&] {
            DosTimeConverter converter;
            std::vector<std::uint32_t> stamps;
            for (int day = zone.day - 1; day <= zone.day; ++day) {
                for (int minute = 0; minute < 24 * 60; ++minute) {
                    stamps.push_back(Dos(zone.year, zone.month, day, minute / 60, minute % 60, (minute * 14) % 60));
                }
            }
            // Back and forth within hours, and the same stamp twice.
            for (std::size_t i = 0; i + 3 < stamps.size(); i += 97) std::swap(stamps[i], stamps[i + 3]);
            stamps.push_back(stamps[100]);
            stamps.push_back(stamps[100]);
            for (const std::uint32_t stamp : stamps) {
                ASSERT_EQ(converter.Convert(stamp), DosDateTimeToLocalTime(stamp))
                    << zone.tz << " " << std::hex << stamp;
            }
        });
    }
}

TEST(DosTimeConverter, RejectsWhatTheDirectConversionRejects) {
    DosTimeConverter converter;
    const std::uint32_t noon = Dos(2021, 7, 15, 12, 0, 0);
    EXPECT_EQ(converter.Convert(noon), DosDateTimeToLocalTime(noon));
    EXPECT_EQ(converter.Convert(noon | (10 << 5)), DosDateTimeToLocalTime(noon | (10 << 5)));  // the hour is even now
    EXPECT_THROW(converter.Convert(noon | (60 << 5)), std::invalid_argument);                 // minute 60
    EXPECT_THROW(converter.Convert(noon | 30), std::invalid_argument);                        // second 60
    EXPECT_THROW(converter.Convert(Dos(2021, 7, 15, 24, 0, 0)), std::invalid_argument);
    EXPECT_THROW(converter.Convert(Dos(2021, 13, 15, 12, 0, 0)), std::invalid_argument);
    EXPECT_EQ(converter.Convert(noon | (11 << 5)), DosDateTimeToLocalTime(noon | (11 << 5)));
}

}  // namespace
}  // namespace vormlift
