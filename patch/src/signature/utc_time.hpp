// Points in time as a signature file writes them: whole seconds since
// 1970-01-01T00:00:00Z, as text "YYYY-MM-DDTHH:MM:SSZ" (RFC 3339 in UTC,
// years 0000 to 9999). Our own calendar arithmetic, so the text is the same
// on every platform and needs no time zone.
// Pure functions, callable from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quellan {

// `seconds` as "YYYY-MM-DDTHH:MM:SSZ"; clamped to the years 0000 to 9999.
[[nodiscard]] std::string format_utc(std::int64_t seconds);

// The seconds a text of exactly that form names, or nothing when it is not
// one: other length or separators, a month, day, hour, minute or second out
// of range (no leap second), or a day the month does not have.
[[nodiscard]] std::optional<std::int64_t> parse_utc(std::string_view text);

// Now, from the system clock.
[[nodiscard]] std::int64_t utc_now();

}  // namespace quellan
