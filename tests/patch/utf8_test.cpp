// UTF-8 well-formedness: is_valid_utf8 itself, and the manifest reader, which
// applies it to every string (kept value, key, skipped value, skipped key,
// a string met where another kind is expected) and refuses a malformed one
// on its closing quote.
#include "patch/src/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "patch/src/manifest_json.hpp"

namespace quellan {
namespace {

using namespace std::string_literals;

struct Utf8Case {
  std::string text;
  bool valid;
};

const Utf8Case UTF8_CASES[] = {
    {"", true},
    {"bin/game", true},
    {"caf\xC3\xA9", true},             // U+00E9
    {"\xC2\x80", true},                // U+0080, the first two-byte character
    {"\xDF\xBF", true},                // U+07FF, the last one
    {"\xE0\xA0\x80", true},            // U+0800, the first three-byte character
    {"\xE2\x82\xAC", true},            // U+20AC
    {"\xED\x9F\xBF", true},            // U+D7FF, just below the surrogates
    {"\xEE\x80\x80", true},            // U+E000, just above them
    {"\xEF\xBF\xBF", true},            // U+FFFF
    {"\xF0\x90\x80\x80", true},        // U+10000, the first four-byte character
    {"\xF0\x9F\x8E\xAE", true},        // U+1F3AE
    {"\xF4\x8F\xBF\xBF", true},        // U+10FFFF, the last code point
    {"a\0b"s, true},                   // NUL is UTF-8 (the path rule refuses it)
    {"1234567\xC3\xA9", true},         // a character across an eight-byte word
    {"12345678\xF0\x9F\x98\x80 and more text", true},
    {"\x80", false},                   // a continuation byte alone
    {"a\xBF", false},
    {"caf\xC3", false},                // cut short
    {"\xE2\x82", false},               // cut short
    {"\xF0\x9F\x98", false},           // cut short (in JSON: by the closing quote)
    {"abcdefgh\xC3", false},           // cut short after a whole word
    {"\xC0\x80", false},               // overlong NUL
    {"\xC0\xAF", false},               // overlong "/"
    {"\xC1\xBF", false},               // overlong
    {"\xE0\x80\x80", false},           // overlong
    {"\xE0\x80\xAF", false},           // overlong "/"
    {"\xE0\x9F\xBF", false},           // overlong U+07FF
    {"\xF0\x80\x80\xAF", false},       // overlong "/"
    {"\xF0\x8F\xBF\xBF", false},       // overlong U+FFFF
    {"\xED\xA0\x80", false},           // U+D800, a surrogate
    {"\xF4\x90\x80\x80", false},       // above U+10FFFF
    {"\xF5\x80\x80\x80", false},       // no such lead byte
    {"\xF8\x88\x80\x80\x80", false},   // a five-byte form
    {"\xFF", false},
    {"\xC3\x28", false},               // second byte not a continuation
    {"\xC3\xC3\xA9", false},           // a lead byte where a continuation belongs
    {"\xE2\x28\xA1", false},
    {"\xE2\x82\x28", false},
    {"\xF0\x9F\x8E\x28", false},
    {"12345678\xFF", false},           // right after a word of ASCII
    {"latin1 \xE9t\xE9", false},       // a Latin-1 name
};

TEST(IsValidUtf8, AcceptsWellFormedAndRefusesMalformedSequences) {
  for (const Utf8Case& row : UTF8_CASES) {
    SCOPED_TRACE(::testing::PrintToString(row.text));
    EXPECT_EQ(is_valid_utf8(row.text), row.valid);
  }
}

// `text` as the body of a JSON string: ASCII that JSON cannot hold raw as a
// \u escape, every other byte as it is.
std::string json_string_body(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || c == '"' || c == '\\') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

std::string outcome(const std::string& document) {
  Result<Manifest> result = parse_manifest(document);
  return result.ok() ? "ok" : render_error(result.error());
}

TEST(ManifestStringsUtf8, EveryStringIsCheckedAndRefusedOnItsClosingQuote) {
  struct Place {
    std::string_view before;
    std::string_view after;
  };
  const Place places[] = {
      {R"({"version":")", R"("})"},               // a kept value
      {R"({")", R"(":1})"},                       // a record's key
      {R"({"x":")", R"("})"},                     // a skipped value
      {R"({"x":[{"k":1,")", R"(":2}]})"},         // a key of a skipped object
      {R"({"launcher":{"size":")", R"("}})"},     // a string of the wrong kind
  };
  for (const Utf8Case& row : UTF8_CASES) {
    SCOPED_TRACE(::testing::PrintToString(row.text));
    const std::string body = json_string_body(row.text);
    for (const Place& place : places) {
      SCOPED_TRACE(std::string(place.before));
      const std::string document = std::string(place.before) + body + std::string(place.after);
      if (row.valid) {
        EXPECT_EQ(outcome(document).find("invalid unicode code point"), std::string::npos);
      } else {
        const std::size_t closing_quote = place.before.size() + body.size() + 1;
        EXPECT_EQ(outcome(document),
                  "invalid unicode code point at line 1 column " + std::to_string(closing_quote));
      }
    }
    if (row.valid) {
      // A kept string holds exactly the bytes written.
      Result<Manifest> result = parse_manifest(
          R"({"version":")" + body +
          R"(","launcher":["l","h",0,false,[]],"game":[],"executable":"x"})");
      ASSERT_TRUE(result.ok()) << render_error(result.error());
      EXPECT_EQ(result->version, row.text);
    }
  }
}

// The end of the string is looked for first: what stops the reader on the
// way wins over a malformed byte before it.
TEST(ManifestStringsUtf8, ProblemsBeforeTheClosingQuoteComeFirst) {
  struct Row {
    std::string document;
    std::string message;
  };
  const std::string control = "control character (\\u0000-\\u001F) found while parsing a string";
  for (const Row& row : std::initializer_list<Row>{
           {"{\"version\":\"\xFF", "EOF while parsing a string at line 1 column 13"},
           {"{\"version\":\"\xFF\\q\"}", "invalid escape at line 1 column 15"},
           {"{\"version\":\"\xFF\\udc00\"}", "lone leading surrogate in hex escape at line 1 column 19"},
           {"{\"version\":\"\xFF\x01\"}", control + " at line 1 column 14"},
           {"{\"x\":\"\xFF\x01\"}", control + " at line 1 column 7"},
           {"{\"x\":\"\xC3\\u00e9\"}", "invalid unicode code point at line 1 column 14"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(row.document));
    EXPECT_EQ(outcome(row.document), row.message);
  }
}

}  // namespace
}  // namespace quellan
