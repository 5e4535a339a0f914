/*
 * Builds a JSON object piece by piece as text. Each adding method first calls key, which writes
 * the comma and the quoted name, then appends its value to members_ and returns the same line so
 * that calls can be chained. Names and string values both pass through json_string, so neither can
 * break the syntax around it.
 */
#include "json_line.hpp"

#include "patch/src/utf8.hpp"

namespace quellan::site {

std::string json_string(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) {
      out += "\\ufffd";
      at += 1;
      continue;
    }
    if (length > 1) {
      out.append(text.substr(at, length));
      at += length;
      continue;
    }
    at += 1;
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\u00";
          out += HEX[byte >> 4];
          out += HEX[byte & 0xF];
        } else {
          out += static_cast<char>(byte);
        }
    }
  }
  out += '"';
  return out;
}

void JsonLine::key(std::string_view name) {
  // Works as the separator test because each member leaves at least a quoted name and a colon
  // behind.
  if (!members_.empty()) members_ += ',';
  members_ += json_string(name);
  members_ += ':';
}

JsonLine& JsonLine::text(std::string_view key_name, std::string_view value) {
  key(key_name);
  members_ += json_string(value);
  return *this;
}

JsonLine& JsonLine::number(std::string_view key_name, std::uint64_t value) {
  key(key_name);
  members_ += std::to_string(value);
  return *this;
}

JsonLine& JsonLine::null(std::string_view key_name) {
  key(key_name);
  members_ += "null";
  return *this;
}

JsonLine& JsonLine::boolean(std::string_view key_name, bool value) {
  key(key_name);
  members_ += value ? "true" : "false";
  return *this;
}

JsonLine& JsonLine::texts(std::string_view key_name, std::span<const std::string> values) {
  key(key_name);
  members_ += "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) members_ += ",";
    members_ += json_string(values[i]);
  }
  members_ += "]";
  return *this;
}

JsonLine& JsonLine::objects(std::string_view key_name, std::span<const JsonLine> values) {
  key(key_name);
  members_ += "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) members_ += ",";
    // Copies the nested line's text, so members added to it later do not show here.
    members_ += values[i].object();
  }
  members_ += "]";
  return *this;
}

}  // namespace quellan::site
