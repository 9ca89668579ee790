/*
 * Turns a ZIP entry's DOS date and time into seconds since 1970 through std::mktime, checking the
 * fields first. DosTimeConverter wraps this for one archive's many stamps: it repeats the last
 * result for an identical stamp, and within one hour it adds minutes and seconds to the hour's
 * start once a probe shows the hour runs evenly.
 */
#include "unzip/dos_date_time.h"

#include <ctime>
#include <stdexcept>

namespace vormlift {

std::int64_t DosDateTimeToLocalTime(std::uint32_t dosDateTime) {
    const std::uint32_t time = dosDateTime & 0xFFFF;
    const std::uint32_t date = dosDateTime >> 16;
    std::tm fields{};
    // Seconds are stored halved in five bits, so 0..62 come out; 31 gives 62 and is refused below.
    fields.tm_sec = static_cast<int>(2 * (time & 0x1F));
    fields.tm_min = static_cast<int>((time >> 5) & 0x3F);
    fields.tm_hour = static_cast<int>(time >> 11);
    fields.tm_mday = static_cast<int>(date & 0x1F);
    fields.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
    // Seven bits of year counted from 1980 cover 1980 to 2107.
    fields.tm_year = static_cast<int>(1980 + (date >> 9)) - 1900;
    // -1 lets mktime decide whether daylight saving time applied on that date.
    fields.tm_isdst = -1;
    // mktime would quietly carry an out-of-range field into the next one, so such fields are
    // refused before the call.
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
    // Only a stamp that converted is remembered, since a throw leaves these fields unchanged.
    if (m_lastKnown && dosDateTime == m_lastDosDateTime) return m_lastTime;
    // The low 11 bits hold five bits of halved seconds and six of minutes; clearing them leaves
    // date and hour.
    const std::uint32_t hour = dosDateTime & ~0x7FFu;  // minute 0, second 0
    const std::int64_t minute = (dosDateTime >> 5) & 0x3F;
    const std::int64_t second = 2 * (dosDateTime & 0x1F);
    std::int64_t time;
    if (m_hourKnown && hour == m_hour && m_hourChecked) {
        // This path skips mktime, so out-of-range minutes or seconds go the slow way to throw as
        // usual; e.g. start 1000, minute 10, second 20 gives 1620.
        time = m_hourEven && minute <= 59 && second <= 59 ? m_hourStart + minute * 60 + second
                                                            : DosDateTimeToLocalTime(dosDateTime);
    } else if (m_hourKnown && hour == m_hour) {
        // The hour's second stamp: look once whether the clock runs evenly through it. An
        // archive whose stamps all lie hours apart never pays for this.
        time = DosDateTimeToLocalTime(dosDateTime);
        // Set before the probe so a failed probe is not retried for every stamp of the hour.
        m_hourChecked = true;
        try {
            m_hourStart = DosDateTimeToLocalTime(hour);
            // Minute 59 with 29 halved seconds is 59:58, which must lie 3598 seconds after the
            // hour's start.
            m_hourEven = DosDateTimeToLocalTime(hour | (59 << 5) | 29) - m_hourStart == 59 * 60 + 58;
        } catch (const std::invalid_argument&) {
            m_hourEven = false;
        }
    } else {
        // A new hour's evenness is probed only when a second stamp of it arrives.
        time = DosDateTimeToLocalTime(dosDateTime);
        m_hourKnown = true;
        m_hour = hour;
        m_hourChecked = false;
    }
    m_lastKnown = true;
    m_lastDosDateTime = dosDateTime;
    m_lastTime = time;
    return time;
}

}  // namespace vormlift
