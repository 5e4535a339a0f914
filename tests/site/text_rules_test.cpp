// The small text rules of quellan-site: UTF-8 validity of manifest texts,
// whole numbers and options.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "options.hpp"
#include "site_paths.hpp"
#include "utf8.hpp"

namespace quellan::site {
namespace {

using namespace std::string_literals;

TEST(IsValidUtf8, AcceptsWellFormedAndRefusesMalformedSequences) {
  struct Row {
    std::string text;
    bool valid;
  };
  const Row rows[] = {
      {"", true},
      {"bin/game", true},
      {"caf\xC3\xA9", true},                 // U+00E9
      {"\xE2\x82\xAC", true},                // U+20AC
      {"\xF0\x9F\x8E\xAE", true},            // U+1F3AE
      {"\xF4\x8F\xBF\xBF", true},            // U+10FFFF, the last code point
      {"\xED\x9F\xBF", true},                // U+D7FF, just below the surrogates
      {"a\0b"s, true},                       // NUL is UTF-8 (the path rule refuses it)
      {"\x80", false},                       // a continuation byte alone
      {"caf\xC3", false},                    // cut short
      {"\xE2\x82", false},                   // cut short
      {"\xC0\xAF", false},                   // overlong "/"
      {"\xC1\xBF", false},                   // overlong
      {"\xE0\x80\xAF", false},               // overlong "/"
      {"\xF0\x80\x80\xAF", false},           // overlong "/"
      {"\xED\xA0\x80", false},               // U+D800, a surrogate
      {"\xF4\x90\x80\x80", false},           // above U+10FFFF
      {"\xF5\x80\x80\x80", false},           // no such lead byte
      {"\xFF", false},
      {"\xC3\x28", false},                   // second byte not a continuation
      {"\xE2\x28\xA1", false},
      {"\xF0\x9F\x8E\x28", false},
      {"latin1 \xE9t\xE9", false},           // a Latin-1 name
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.text));
    EXPECT_EQ(is_valid_utf8(row.text), row.valid);
  }
}

TEST(ParseWholeNumber, TakesDecimalDigitsWithinTheRangeOnly) {
  EXPECT_EQ(parse_whole_number("0", 0, 65535), 0u);
  EXPECT_EQ(parse_whole_number("65535", 0, 65535), 65535u);
  EXPECT_EQ(parse_whole_number("007", 1, 22), 7u);
  for (const std::string_view text : {"", "65536", "-1", "+1", " 1", "1 ", "1.0", "1e3", "0x10",
                                      "99999999999999999999999"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_whole_number(text, 0, 65535).has_value());
  }
  EXPECT_FALSE(parse_whole_number("0", 1, 22).has_value());
}

constexpr std::array<OptionRule, 2> SPECS = {{{"--port", true}, {"--dry-run", false}}};

Result<ParsedOptions> parse(std::vector<std::string_view> args) {
  return parse_options(Args(args), SPECS);
}

TEST(ParseOptions, SplitsValuesFlagsAndPositionals) {
  const Result<ParsedOptions> parsed = parse({"site", "--port", "80", "--dry-run", "more"});
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->value("--port"), "80");
  EXPECT_TRUE(parsed->flag("--dry-run"));
  EXPECT_EQ(parsed->positionals(), (std::vector<std::string_view>{"site", "more"}));

  const Result<ParsedOptions> joined = parse({"--port=0"});
  ASSERT_TRUE(joined.ok());
  EXPECT_EQ(joined->value("--port"), "0");
  EXPECT_FALSE(joined->flag("--dry-run"));
}

TEST(ParseOptions, ReportsEachKindOfMistake) {
  struct Row {
    std::vector<std::string_view> args;
    std::string_view message;
  };
  const Row rows[] = {
      {{"--bind", "x"}, "unknown option --bind"},
      {{"--port"}, "option --port needs a value"},
      {{"--dry-run=yes"}, "option --dry-run takes no value"},
      {{"--port", "1", "--port=2"}, "option --port is given twice"},
      {{"--dry-run", "--dry-run"}, "option --dry-run is given twice"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    const Result<ParsedOptions> parsed = parse(row.args);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(render_error(parsed.error()), row.message);
  }
}

}  // namespace
}  // namespace quellan::site
