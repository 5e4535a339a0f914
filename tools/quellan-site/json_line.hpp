// One JSON object on one line, the machine-readable output of a subcommand
// (publish, promote, verify, gc and diff with --json): members in the order added, no white space.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quellan::site {

// `text` as a JSON string, quotes included: '"' and '\' escaped, control
// characters (below U+0020, and DEL) as \n, \r, \t, \b, \f or \u00XX, and
// each byte that is not part of well-formed UTF-8 as \ufffd, the replacement
// character (JSON holds Unicode text only, and a path on the command line
// can be any bytes). Everything else is copied as it is.
[[nodiscard]] std::string json_string(std::string_view text);

class JsonLine {
 public:
  JsonLine& text(std::string_view key, std::string_view value);
  JsonLine& number(std::string_view key, std::uint64_t value);
  JsonLine& null(std::string_view key);
  JsonLine& boolean(std::string_view key, bool value);
  // An array of strings.
  JsonLine& texts(std::string_view key, std::span<const std::string> values);
  // An array of objects, each another line's object().
  JsonLine& objects(std::string_view key, std::span<const JsonLine> values);
  // The object: "{}" when nothing was added.
  [[nodiscard]] std::string object() const { return "{" + members_ + "}"; }

 private:
  void key(std::string_view name);
  std::string members_;
};

}  // namespace quellan::site
