// The "found" texts of type and value errors: float layout and string quoting.
#include "patch/src/json_found.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "patch/src/manifest_json.hpp"

namespace quellan::json {
namespace {

// Pins where the layout changes: 1e15 is still written out with ".0" while 1e16 takes an exponent,
// and 1e-5 is written out while 1e-6 is not. The digits are the fewest that read back as the same
// double, so 1234567890123456.7 comes out ending in .8.
TEST(FloatText, ShortestRoundTripLaidOutByExponent) {
  struct Row {
    double value;
    std::string_view text;
  };
  for (const Row& row : std::initializer_list<Row>{
           {1.0, "1.0"},
           {-0.0, "-0.0"},
           {0.0, "0.0"},
           {1e3, "1000.0"},
           {1e21, "1e+21"},
           {1e-7, "1e-7"},
           {5e-324, "5e-324"},
           {18446744073709551616.0, "1.8446744073709552e+19"},
           {-9223372036854775809.0, "-9.223372036854776e+18"},
           {0.1, "0.1"},
           {0.3, "0.3"},
           {1.5, "1.5"},
           {-2.5, "-2.5"},
           {123456.789, "123456.789"},
           {1e-5, "0.00001"},
           {2.5e-5, "0.000025"},
           {1e-6, "1e-6"},
           {1.25e-6, "1.25e-6"},
           {1e15, "1000000000000000.0"},
           {1234567890123456.7, "1234567890123456.8"},
           {1e16, "1e+16"},
           {1.5e16, "1.5e+16"},
           {1.7976931348623157e308, "1.7976931348623157e+308"},
           {2.2250738585072014e-308, "2.2250738585072014e-308"},
       }) {
    SCOPED_TRACE(std::string(row.text));
    EXPECT_EQ(float_text(row.value), row.text);
    // Checks the table itself: each expected text must parse back to its value. Zero and minus
    // zero compare equal here, so only the text comparison above tells them apart.
    EXPECT_EQ(std::strtod(std::string(row.text).c_str(), nullptr), row.value);
  }
}

TEST(QuotedText, EscapesLikeADebugLiteral) {
  struct Row {
    std::string_view text;
    std::string_view quoted;
  };
  for (const Row& row : std::initializer_list<Row>{
           {"", R"("")"},
           {"plain text, it's fine", R"("plain text, it's fine")"},
           {"\"\\", R"("\"\\")"},
           {"\n\t\r", R"("\n\t\r")"},
           {std::string_view("a\0b", 3), R"("a\0b")"},
           {"\x01\x07\x1F\x7F", R"("\u{1}\u{7}\u{1f}\u{7f}")"},
           {"\b\f", R"("\u{8}\u{c}")"},
           {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE6\x97\xA5", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE6\x97\xA5\""},
           {"e\xCC\x81", R"("e\u{301}")"},                  // combining acute accent
           {"\xC2\xA0|\xE2\x80\x8B|\xE2\x80\xA8", R"("\u{a0}|\u{200b}|\u{2028}")"},  // no-break space, zero width space, line separator
           {"\xC2\xAD", R"("\u{ad}")"},                    // soft hyphen
           {"\xEF\xBB\xBF", R"("\u{feff}")"},
           {"\xEE\x80\x80", R"("\u{e000}")"},              // private use
           {"\xCD\xB8", R"("\u{378}")"},                   // unassigned
           {"\xF3\xA0\x80\x81", R"("\u{e0001}")"},         // language tag
           {"\xE2\x80\x8D", R"("\u{200d}")"},              // zero width joiner
           {"\xF0\x9F\x8F\xBB", "\"\xF0\x9F\x8F\xBB\""},  // skin tone modifier: printable, not a combining mark
       }) {
    SCOPED_TRACE(std::string(row.quoted));
    EXPECT_EQ(quoted_text(row.text), row.quoted);
  }
}

TEST(FoundTexts, NameTheKindAndTheValue) {
  EXPECT_EQ(found_boolean(true), "boolean `true`");
  EXPECT_EQ(found_boolean(false), "boolean `false`");
  EXPECT_EQ(found_integer(std::uint64_t{5}), "integer `5`");
  // The largest unsigned value does not fit a signed 64-bit integer, and -1 below does not fit an
  // unsigned one, so both argument types are covered.
  EXPECT_EQ(found_integer(std::uint64_t{18446744073709551615u}), "integer `18446744073709551615`");
  EXPECT_EQ(found_integer(std::int64_t{-1}), "integer `-1`");
  EXPECT_EQ(found_float(1.0), "floating point `1.0`");
  EXPECT_EQ(found_string("5"), R"(string "5")");
}

TEST(FoundTexts, ReachThePlayerThroughParseManifest) {
  Result<Manifest> result = parse_manifest(
      R"({"launcher":{"size":"tab\t, quote\", accent e\u0301, nul \u0000, bell \u0007, \u00e9"}})");
  ASSERT_FALSE(result.ok());
  // Column 85 is the closing quote of the string, counted in the escaped source: 20 characters
  // lead up to the opening quote at 21, and the text fills 22 to 84.
  EXPECT_EQ(render_error(result.error()),
            "invalid type: string \"tab\\t, quote\\\", accent e\\u{301}, nul \\0, bell \\u{7}, "
            "\xC3\xA9\", expected u64 at line 1 column 85");
}

}  // namespace
}  // namespace quellan::json
