#pragma once

#include <cstdint>

namespace vormlift {

/// Converts a ZIP entry's DOS date and time (time in the low 16 bits, date in the high
/// 16 bits) to seconds since 1970, taking it as local time with daylight saving time as
/// it applied on that date. Throws std::invalid_argument for a month outside 1..12, a day
/// of 0, an hour above 23, a minute or second above 59, or a time the C library rejects.
std::int64_t DosDateTimeToLocalTime(std::uint32_t dosDateTime);

}  // namespace vormlift
