// The small text rules of quellan-site: whole numbers and options. (UTF-8
// validity is tested with the reader that shares it, in tests/patch.)
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "options.hpp"
#include "site_paths.hpp"

namespace quellan::site {
namespace {

TEST(ParseWholeNumber, TakesDecimalDigitsWithinTheRangeOnly) {
  EXPECT_EQ(parse_whole_number("0", 0, 65535), 0u);
  EXPECT_EQ(parse_whole_number("65535", 0, 65535), 65535u);
  // Leading zeros are accepted and still read as decimal, so "007" gives 7, inside 1 to 22.
  EXPECT_EQ(parse_whole_number("007", 1, 22), 7u);
  // "65536" is one past the upper bound, and the run of nines exceeds a 64-bit integer, so
  // overflow has to be refused, not wrapped. Signs, spaces, fractions, exponents and hex prefixes
  // are refused too.
  for (const std::string_view text : {"", "65536", "-1", "+1", " 1", "1 ", "1.0", "1e3", "0x10",
                                      "99999999999999999999999"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_whole_number(text, 0, 65535).has_value());
  }
  // "0" is well formed here; the lower bound of 1 alone refuses it.
  EXPECT_FALSE(parse_whole_number("0", 1, 22).has_value());
}

// The second member tells whether the option takes a value.
constexpr std::array<OptionRule, 2> SPECS = {{{"--port", true}, {"--dry-run", false}}};

Result<ParsedOptions> parse(std::vector<std::string_view> args) {
  return parse_options(Args(args), SPECS);
}

TEST(ParseOptions, SplitsValuesFlagsAndPositionals) {
  // "80" is used up as the value of --port, so it must not show up among the positionals, while
  // the leading "site" is kept as one.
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
  // The fourth row mixes the separate and the joined form, so a repeat has to be noticed across
  // both.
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
    // Stops the test here, because error() on the next line needs a failed result.
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(render_error(parsed.error()), row.message);
  }
}

}  // namespace
}  // namespace quellan::site
