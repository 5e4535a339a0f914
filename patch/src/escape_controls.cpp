#include "patch/src/escape_controls.hpp"

#include "patch/src/utf8.hpp"

namespace quellan {
namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// "\u{hex}" for a code point below U+0100.
void append_code_point(std::string& out, unsigned char value) {
  out += "\\u{";
  if (value >= 0x10) out += HEX_DIGITS[value >> 4];
  out += HEX_DIGITS[value & 0xF];
  out += '}';
}

// "\xhh" for a byte that is no part of well-formed UTF-8.
void append_byte(std::string& out, unsigned char value) {
  out += "\\x";
  out += HEX_DIGITS[value >> 4];
  out += HEX_DIGITS[value & 0xF];
}

// The escape of the ASCII control `byte`.
void append_ascii_control(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\0': out += "\\0"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    default: append_code_point(out, byte);
  }
}

}  // namespace

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F) {
        append_ascii_control(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++i;
      continue;
    }
    const std::size_t length = utf8_sequence_length(text, i);
    if (length == 0) {
      append_byte(out, byte);
      ++i;
      continue;
    }
    // C1 controls are the two-byte sequences C2 80 to C2 9F.
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (byte == 0xC2 && second < 0xA0) {
      append_code_point(out, second);
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace quellan
