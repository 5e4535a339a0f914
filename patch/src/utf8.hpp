// UTF-8 well-formedness, the one check for every text of a manifest: the JSON
// reader applies it to each string it reads, and the publisher to file names
// and release labels before it writes them (its writer copies bytes as they
// are, so anything else would make a manifest no reader accepts).
#pragma once

#include <cstddef>
#include <string_view>

namespace quellan {

// True when `text` is well-formed UTF-8 (the table of well-formed byte
// sequences in the Unicode standard): no stray continuation bytes, no
// truncated sequences, no overlong forms, no surrogates, nothing above
// U+10FFFF. NUL and other control characters are well-formed. Runs of ASCII
// are checked eight bytes at a time.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// The length (1 to 4) of the well-formed sequence that starts at text[at],
// or 0 when the bytes there are not one (a stray continuation byte, a
// truncated, overlong or surrogate sequence, or one above U+10FFFF).
// `at` must be less than text.size().
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

}  // namespace quellan
