// How quellan-site writes amounts for people: whole numbers with thousands
// separators ("1,234,567") and byte counts with a binary unit beside them.
#pragma once

#include <cstdint>
#include <string>

namespace quellan::site {

// "1,234,567"
[[nodiscard]] std::string with_separators(std::uint64_t number);

// "1,234,567 bytes (1.2 MiB)"; below 1 KiB just "512 bytes".
[[nodiscard]] std::string byte_amount(std::uint64_t bytes);

// "1.2 MiB"; below 1 KiB "512 bytes".
[[nodiscard]] std::string short_byte_amount(std::uint64_t bytes);

// `part` / `whole` as a percentage with one decimal ("40.2%"); "100.0%"
// when `whole` is 0.
[[nodiscard]] std::string percentage(std::uint64_t part, std::uint64_t whole);

// `part` / `whole` with two decimals ("1.42"); "1.00" when `whole` is 0.
[[nodiscard]] std::string ratio_text(std::uint64_t part, std::uint64_t whole);

}  // namespace quellan::site
