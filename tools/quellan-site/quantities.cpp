/*
 * Turns counts and byte sizes into text for people, each function returning a new string and
 * keeping no state.
 */
#include "quantities.hpp"

#include <array>
#include <cstdio>

namespace quellan::site {

std::string with_separators(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of 3:
    // "1234567" gets one at i = 1 (6 left) and i = 4 (3 left). The i > 0 test stops "123456" from
    // starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string byte_amount(std::uint64_t bytes) {
  std::string text = with_separators(bytes) + (bytes == 1 ? " byte" : " bytes");
  if (bytes < 1024) return text;
  return text + " (" + short_byte_amount(bytes) + ")";
}

std::string short_byte_amount(std::uint64_t bytes) {
  static constexpr std::array<const char*, 5> UNITS = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  auto scaled = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // 1,234,567 becomes 1205.6 KiB, then 1.2 MiB. The second condition stops at the last unit; the
  // largest input gives "16384.0 PiB", which fits the buffer.
  while (scaled >= 1024.0 && unit + 1 < UNITS.size()) {
    scaled /= 1024.0;
    ++unit;
  }
  std::array<char, 32> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%.1f %s", scaled, UNITS[unit]);
  return buffer.data();
}

std::string percentage(std::uint64_t part, std::uint64_t whole) {
  // Converted to double before dividing, since whole-number division would drop the fraction. A
  // part above the whole gives more than 100%.
  const double share =
      whole == 0 ? 100.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
  std::array<char, 32> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%.1f%%", share);
  return buffer.data();
}

std::string ratio_text(std::uint64_t part, std::uint64_t whole) {
  const double ratio = whole == 0 ? 1.0 : static_cast<double>(part) / static_cast<double>(whole);
  std::array<char, 32> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%.2f", ratio);
  return buffer.data();
}

}  // namespace quellan::site
