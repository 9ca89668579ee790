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
