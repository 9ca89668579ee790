#include "unzip/dos_date_time.h"

#include <ctime>
#include <stdexcept>

namespace vormlift {

std::int64_t DosDateTimeToLocalTime(std::uint32_t dosDateTime) {
    const std::uint32_t time = dosDateTime & 0xFFFF;
    const std::uint32_t date = dosDateTime >> 16;
    std::tm fields{};
    fields.tm_sec = static_cast<int>(2 * (time & 0x1F));
    fields.tm_min = static_cast<int>((time >> 5) & 0x3F);
    fields.tm_hour = static_cast<int>(time >> 11);
    fields.tm_mday = static_cast<int>(date & 0x1F);
    fields.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
    fields.tm_year = static_cast<int>(1980 + (date >> 9)) - 1900;
    fields.tm_isdst = -1;
    if (fields.tm_mon < 0 || fields.tm_mon > 11 || fields.tm_mday < 1 || fields.tm_hour > 23 ||
        fields.tm_min > 59 || fields.tm_sec > 59) {
        throw std::invalid_argument("DOS date or time out of range");
    }
    const std::time_t seconds = std::mktime(&fields);
    if (seconds == static_cast<std::time_t>(-1)) throw std::invalid_argument("DOS date not representable");
    return static_cast<std::int64_t>(seconds);
}

}  // namespace vormlift

namespace vormlift {

std::int64_t DosTimeConverter::Convert(std::uint32_t dosDateTime) {
    if (m_bLastKnown && dosDateTime == m_nLastDosDateTime) return m_nLastTime;
    const std::uint32_t hour = dosDateTime & ~0x7FFu;  // minute 0, second 0
    const std::int64_t minute = (dosDateTime >> 5) & 0x3F;
    const std::int64_t second = 2 * (dosDateTime & 0x1F);
    std::int64_t time;
    if (m_bHourKnown && hour == m_nHour && m_bHourChecked) {
        time = m_bHourEven && minute <= 59 && second <= 59 ? m_nHourStart + minute * 60 + second
                                                            : DosDateTimeToLocalTime(dosDateTime);
    } else if (m_bHourKnown && hour == m_nHour) {
        // The hour's second stamp: look once whether the clock runs evenly through it. An
        // archive whose stamps all lie hours apart never pays for this.
        time = DosDateTimeToLocalTime(dosDateTime);
        m_bHourChecked = true;
        try {
            m_nHourStart = DosDateTimeToLocalTime(hour);
            m_bHourEven = DosDateTimeToLocalTime(hour | (59 << 5) | 29) - m_nHourStart == 59 * 60 + 58;
        } catch (const std::invalid_argument&) {
            m_bHourEven = false;
        }
    } else {
        time = DosDateTimeToLocalTime(dosDateTime);
        m_bHourKnown = true;
        m_nHour = hour;
        m_bHourChecked = false;
    }
    m_bLastKnown = true;
    m_nLastDosDateTime = dosDateTime;
    m_nLastTime = time;
    return time;
}

}  // namespace vormlift
