/*
 * Turns an ISO 8601 validity end into seconds since 1970-01-01T00:00:00Z. Digits reads fixed-width
 * fields, and DaysInMonth with IsLeapYear rejects days that do not exist. DaysSinceEpoch counts
 * whole days year by year and month by month; ParseValidityEnd then adds the time of day and
 * subtracts the offset.
 */
#include "base/utc_time.h"

namespace vormlift {

namespace {

// The value of `count` digits at `at`; -1 when any of them is no digit.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
    if (text.size() < at + count) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12; February has 29 days in 2024 and 2000 but 28 in 1900.
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
std::int64_t DaysSinceEpoch(int year, int month, int day) {
    std::int64_t days = 0;
    for (int y = 1970; y < year; ++y) days += IsLeapYear(y) ? 366 : 365;
    for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
    return days + day - 1;
}

}  // namespace

std::optional<std::int64_t> ParseValidityEnd(std::string_view text) {
    const int year = Digits(text, 0, 4);
    const int month = Digits(text, 5, 2);
    const int day = Digits(text, 8, 2);
    // The digit checks come before text[4] and text[7]: a text shorter than ten bytes leaves day
    // at -1, which ends the test before those bytes are read.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || text[4] != '-' || text[7] != '-') return std::nullopt;
    if (day > DaysInMonth(year, month)) return std::nullopt;
    const std::int64_t midnight = DaysSinceEpoch(year, month, day) * 86400;
    // A bare date is valid through its whole day: "2027-01-31" gives midnight of 31 January plus
    // 86400, which is midnight of 1 February.
    if (text.size() == 10) return midnight + 86400;

    // "THH:MM:SS" and then "Z" or "+HH:MM" / "-HH:MM".
    if (text.size() < 20 || text[10] != 'T' || text[13] != ':' || text[16] != ':') return std::nullopt;
    const int hour = Digits(text, 11, 2);
    const int minute = Digits(text, 14, 2);
    const int second = Digits(text, 17, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
    std::int64_t offset = 0;
    if (text.size() == 20 && text[19] == 'Z') {
        offset = 0;
    } else if (text.size() == 25 && (text[19] == '+' || text[19] == '-') && text[22] == ':') {
        const int offsetHours = Digits(text, 20, 2);
        const int offsetMinutes = Digits(text, 23, 2);
        if (offsetHours < 0 || offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59) return std::nullopt;
        offset = (offsetHours * 60 + offsetMinutes) * 60;
        if (text[19] == '-') offset = -offset;
    } else {
        return std::nullopt;
    }
    // For "2027-01-31T13:00:00+01:00" the offset is 3600, so 13:00 minus one hour lands on 12:00
    // UTC, the same instant as "2027-01-31T12:00:00Z".
    return midnight + hour * 3600 + minute * 60 + second - offset;
}

}  // namespace vormlift
