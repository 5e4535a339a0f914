/*
 * Builds the text that names a JSON value in an error message: its kind, then the value in
 * backticks, or in double quotes for a string. Numbers go through std::to_chars, so the locale
 * never alters them, and a float's shortest digits are laid out again by hand. Strings are decoded
 * one code point at a time, and a binary search in a table of ranges decides whether a code point
 * is copied or escaped.
 */
#include "patch/src/json_found.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstdlib>

#include "patch/src/debug_escape_table.hpp"

namespace quellan::json {
namespace {

std::string in_backticks(std::string_view kind, std::string_view value) {
  std::string out(kind);
  out += " `";
  out += value;
  out += '`';
  return out;
}

template <class Integer>
std::string integer_text(Integer value) {
  // A 64-bit integer needs at most 20 characters, sign included (-9223372036854775808), so 24
  // always suffice. to_chars writes no terminator, which is why the string is built up to end.
  std::array<char, 24> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  assert(ec == std::errc());
  return std::string(buffer.data(), end);
}

bool shown_escaped(char32_t code_point) {
  // The search relies on ranges that ascend and do not overlap.
  auto ranges = debug_escaped_ranges();
  // The first range that does not end before the code point.
  auto it = std::partition_point(ranges.begin(), ranges.end(), [&](const CodePointRange& range) {
    return range.last < code_point;
  });
  // A code point in the gap between two ranges lands on the later one, and the test on first turns
  // it down.
  return it != ranges.end() && it->first <= code_point;
}

// Decodes the UTF-8 sequence at text[i] (known to be valid) and advances i.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  unsigned char lead = byte(i);
  std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t value = length == 1 ? lead : length == 2 ? (lead & 0x1Fu) : length == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
  for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
    value = (value << 6) | (byte(i + k) & 0x3Fu);
  }
  i += length;
  return value;
}

}  // namespace

std::string found_boolean(bool value) {
  return in_backticks("boolean", value ? "true" : "false");
}

std::string found_integer(std::uint64_t value) { return in_backticks("integer", integer_text(value)); }

std::string found_integer(std::int64_t value) { return in_backticks("integer", integer_text(value)); }

std::string found_float(double value) { return in_backticks("floating point", float_text(value)); }

std::string found_string(std::string_view text) { return "string " + quoted_text(text); }

std::string float_text(double value) {
  // Shortest round-trip digits in scientific form, "d[.ddd]e[+-]XX", then laid
  // out again by the value's decimal exponent.
  std::array<char, 40> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                 std::chars_format::scientific);
  assert(ec == std::errc());
  std::string_view scientific(buffer.data(), static_cast<std::size_t>(end - buffer.data()));

  std::string out;
  // The sign is taken from the text, not from value < 0, so that negative zero keeps it and ends
  // as "-0.0".
  if (scientific.front() == '-') {
    out += '-';
    scientific.remove_prefix(1);
  }
  std::size_t e_at = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e_at)) {
    if (c != '.') digits += c;
  }
  std::string_view exponent_text = scientific.substr(e_at + 1);
  // from_chars accepts a leading '-' but not a '+'.
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  // value = 0.DIGITS x 10^k
  const int k = exponent + 1;
  const int count = static_cast<int>(digits.size());

  // With 1000 the digits are "1" and k is 4, so three zeros and ".0" follow. 12.5 has digits "125"
  // and k = 2, which puts the point after "12". 0.00001 has k = -4: four zeros go between "0." and
  // the "1".
  if (k > -5 && k <= 16) {
    if (k <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-k), '0');
      out += digits;
    } else if (count <= k) {
      out += digits;
      out.append(static_cast<std::size_t>(k - count), '0');
      out += ".0";
    } else {
      out.append(digits, 0, static_cast<std::size_t>(k));
      out += '.';
      out.append(digits, static_cast<std::size_t>(k));
    }
    return out;
  }
  out += digits.front();
  if (count > 1) {
    out += '.';
    out.append(digits, 1);
  }
  out += exponent < 0 ? "e-" : "e+";
  // Printing the parsed exponent drops the zero padding of to_chars: "1e-07" becomes "1e-7".
  out += integer_text(std::abs(exponent));
  return out;
}

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    char32_t code_point = next_code_point(text, i);
    switch (code_point) {
      case U'"': out += "\\\""; continue;
      case U'\\': out += "\\\\"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\0': out += "\\0"; continue;
      default: break;
    }
    if (shown_escaped(code_point)) {
      std::array<char, 8> hex{};
      auto [end, ec] = std::to_chars(hex.data(), hex.data() + hex.size(),
                                     static_cast<std::uint32_t>(code_point), 16);
      assert(ec == std::errc());
      out += "\\u{";
      out.append(hex.data(), end);
      out += '}';
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  out += '"';
  return out;
}

}  // namespace quellan::json
