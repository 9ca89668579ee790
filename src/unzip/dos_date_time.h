#pragma once

#include <cstdint>

namespace vormlift {

/// Converts a ZIP entry's DOS date and time (time in the low 16 bits, date in the high
/// 16 bits) to seconds since 1970, taking it as local time with daylight saving time as
/// it applied on that date. Throws std::invalid_argument for a month outside 1..12, a day
/// of 0, an hour above 23, a minute or second above 59, or a time the C library rejects.
std::int64_t DosDateTimeToLocalTime(std::uint32_t dosDateTime);

}  // namespace vormlift

namespace vormlift {

/// DosDateTimeToLocalTime with a memory, for the stamps of one archive: within one hour the
/// C library is asked about the first two stamps and the hour's first and last second; the
/// other stamps of that hour are counted from its start when the clock runs evenly through
/// it (no change to or from daylight saving time inside it). Results and exceptions are those
/// of DosDateTimeToLocalTime.
class DosTimeConverter {
public:
    std::int64_t Convert(std::uint32_t dosDateTime);

private:
    bool m_lastKnown = false;
    std::uint32_t m_lastDosDateTime = 0;
    std::int64_t m_lastTime = 0;
    bool m_hourKnown = false;    // the hour of the last stamp that converted
    std::uint32_t m_hour = 0;    // its date and hour (minutes and seconds 0)
    bool m_hourChecked = false;  // whether it runs evenly has been looked at
    bool m_hourEven = false;
    std::int64_t m_hourStart = 0;
};

}  // namespace vormlift
