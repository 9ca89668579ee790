#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vormlift {

/// The instant at which something valid until `text` stops being valid, in seconds since
/// 1970-01-01T00:00:00Z. `text` is an ISO 8601 date ("2027-01-31": valid through that whole
/// day, UTC, so the end is the next midnight) or a time with its offset from UTC
/// ("2027-01-31T12:00:00Z", "2027-01-31T13:00:00+01:00"), without white space around it.
/// Empty for any other text, a day or time that does not exist, or a year outside 1970 to 9999.
std::optional<std::int64_t> ParseValidityEnd(std::string_view text);

}  // namespace vormlift
