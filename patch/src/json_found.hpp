// The "found" part of "invalid type: {}, expected {}" and "invalid value: {},
// expected {}": how a JSON value met where another kind was expected is shown
// to the player, e.g. `integer \`5\``, `string "a\tb"`, `floating point \`1.0\``.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quellan::json {

inline constexpr std::string_view FOUND_NULL = "null";
inline constexpr std::string_view FOUND_SEQUENCE = "sequence";
inline constexpr std::string_view FOUND_MAP = "map";

[[nodiscard]] std::string found_boolean(bool value);
[[nodiscard]] std::string found_integer(std::uint64_t value);
[[nodiscard]] std::string found_integer(std::int64_t value);
[[nodiscard]] std::string found_float(double value);
// `text` must be valid UTF-8 (every string the reader decodes is).
[[nodiscard]] std::string found_string(std::string_view text);

// The shortest text that reads back to `value` (finite): plain decimal with
// ".0" on whole numbers when value = 0.DIGITS x 10^k with -5 < k <= 16
// ("1000.0", "0.00001", "-0.0"), otherwise scientific with a signed exponent
// ("1e+21", "1e-7", "1.8446744073709552e+19").
[[nodiscard]] std::string float_text(double value);

// `text` in double quotes with \" \\ \n \t \r \0 escaped, and every code
// point that is not printable or is a combining mark as \u{hex} (lower case,
// no leading zeros). Printable non-ASCII stays as it is. `text` must be valid
// UTF-8.
[[nodiscard]] std::string quoted_text(std::string_view text);

}  // namespace quellan::json
