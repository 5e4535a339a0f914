// parse_manifest on the string level: escapes, control characters, lone
// surrogates, and values nested to any depth. (UTF-8 checking has its own
// table in utf8_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "patch/src/manifest_json.hpp"

namespace quellan {
namespace {

// Joins the pieces into one owned string. Views carry their length, so a piece holding a NUL byte
// is copied whole, and temporaries such as a `std::to_string` result live until the call's full
// expression ends.
std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

// Folds success and failure into one string, so a single comparison checks both the error text and
// its line and column. A document that parses gives "ok", which matches none of the expected
// messages.
std::string outcome(std::string_view document) {
  Result<Manifest> result = parse_manifest(document);
  return result.ok() ? "ok" : render_error(result.error());
}

// The remaining fields and the closing brace. It starts without a comma, so whatever precedes it
// must open the object, write the version and end in a comma.
constexpr std::string_view REST =
    R"("launcher":["l","h",0,false,[]],"game":[],"executable":"x"})";

// The version decoded from a complete manifest whose version is written as
// the JSON string body `written`.
Result<std::string> version_of(std::string_view written) {
  // `written` is spliced in raw, so its backslashes reach the parser unchanged. An unescaped quote
  // in it would end the version early.
  Result<Manifest> result = parse_manifest(join({R"({"version":")", written, R"(",)", REST}));
  if (!result.ok()) return std::move(result).error();
  return result->version;
}

TEST(ManifestStrings, DecodesEveryEscape) {
  struct Row {
    std::string_view written;
    std::string_view decoded;
  };
  for (const Row& row : std::initializer_list<Row>{
           {R"(\"\\\/)", "\"\\/"},
           {R"(\b\f\n\r\t)", "\b\f\n\r\t"},
           {R"(\u0041\u00e9\u00E9)", "A\xC3\xA9\xC3\xA9"},
           {R"(\u0000)", std::string_view("\0", 1)},
           {R"(\u20ac\uFFFF)", "\xE2\x82\xAC\xEF\xBF\xBF"},
           {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
           {R"(\uDBFF\uDFFF)", "\xF4\x8F\xBF\xBF"},
           {"plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F", "plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F"},
           {"", ""},
       }) {
    SCOPED_TRACE(std::string(row.written));
    Result<std::string> version = version_of(row.written);
    // Has to be an ASSERT: the next line dereferences the result, which holds no version after a
    // failure.
    ASSERT_TRUE(version.ok()) << render_error(version.error());
    EXPECT_EQ(*version, row.decoded);
  }
}

// Keys must be compared in decoded form at both levels, the manifest and its launcher. If an
// escaped key were compared as written, it would count as unknown and its field would be reported
// missing.
TEST(ManifestStrings, EscapedKeysMatchAfterDecoding) {
  Result<Manifest> result = parse_manifest(
      R"({"\u0076ersion":"1","launch\u0065r":{"path":"p","h\u0061sh":"h","\u0073ize":1,"executable":false,"chunks":[]},"game":[],"executabl\u0065":"p"})");
  ASSERT_TRUE(result.ok()) << render_error(result.error());
  EXPECT_EQ(result->version, "1");
  EXPECT_EQ(result->launcher.hash, "h");
  EXPECT_EQ(result->launcher.size, 1u);
  // Names match exactly: case and escapes of other characters make unknown keys.
  EXPECT_EQ(outcome(R"({"VERSION":"1"})"), "missing field `version` at line 1 column 15");
  // The decoded NUL is part of the key, so a comparison that stopped at it would wrongly match
  // `version`. The unknown key is skipped, and the missing field is reported on the closing brace,
  // column 21.
  EXPECT_EQ(outcome(R"({"version\u0000":"1"})"), "missing field `version` at line 1 column 21");
}

TEST(ManifestStrings, StringCutOffInsideACharacterIsEndOfInput) {
  // Columns count bytes: the opening quote is at 12 and the two bytes of the unfinished character
  // at 13 and 14. The end of input is reported ahead of any complaint about broken UTF-8, in the
  // skipped string below as well.
  EXPECT_EQ(outcome("{\"version\":\"\xE2\x82"), "EOF while parsing a string at line 1 column 14");
  EXPECT_EQ(outcome("{\"x\":\"\xF0"), "EOF while parsing a string at line 1 column 7");
}

// A kept string stops on the control character, a skipped one on the
// character before it (so a line feed there is still on line 1).
TEST(ManifestStrings, ControlCharactersAreRefusedInEveryString) {
  // `before` is the document up to the control character, ending inside an open string or key.
  // `kept` selects which of the two position rules applies.
  struct Place {
    std::string_view before;
    bool kept;
  };
  const Place places[] = {
      {R"({"version":"a)", true},
      {R"({"ke)", true},
      {R"({"launcher":{"size":"s)", true},
      {R"({"x":[1,"ab)", false},
      {R"({"x":{"k)", false},
      {R"({"x":")", false},
  };
  // Both ends of the refused range, a value next to the lower end, and the line feed, which also
  // moves the line count.
  for (char control : {'\0', '\x01', '\n', '\x1F'}) {
    SCOPED_TRACE(static_cast<int>(control));
    for (const Place& place : places) {
      SCOPED_TRACE(std::string(place.before));
      const std::string line_column =
          !place.kept          ? "1 column " + std::to_string(place.before.size())
          : control == '\n'   ? std::string("2 column 0")
                               : "1 column " + std::to_string(place.before.size() + 1);
      // The text after the control character closes the string, so the end of input cannot be what
      // is reported.
      EXPECT_EQ(outcome(join({place.before, std::string(1, control), R"("})"})),
                "control character (\\u0000-\\u001F) found while parsing a string at line " +
                    line_column);
    }
  }
}

// The column shows how far the parser got. A low half alone fails on its last hex digit (18).
// After a high half, the failure comes at the first character that rules out a pair: the one that
// is not a backslash (19), the one after the backslash that is not `u` (20), or the last digit of
// an escape that is not a low half (24).
TEST(ManifestStrings, LoneSurrogatesAreRefusedInKeptStringsAndKeys) {
  struct Row {
    std::string_view document;
    std::string_view message;
  };
  for (const Row& row : std::initializer_list<Row>{
           {R"({"version":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 18"},
           {R"({"version":"\ud800"})", "unexpected end of hex escape at line 1 column 19"},
           {R"({"version":"\ud800\n"})", "unexpected end of hex escape at line 1 column 20"},
           {R"({"version":"\ud800\u0041"})", "lone leading surrogate in hex escape at line 1 column 24"},
           {R"({"version":"\ud800\ud800"})", "lone leading surrogate in hex escape at line 1 column 24"},
           {R"({"version":"\ud800)", "EOF while parsing a string at line 1 column 18"},
           {R"({"version":"\ud800\)", "EOF while parsing a string at line 1 column 19"},
           {R"({"version":"\ud800\udc0)", "EOF while parsing a string at line 1 column 23"},
           {R"({"\udfff":1})", "lone leading surrogate in hex escape at line 1 column 8"},
           {R"({"launcher":{"chunks":[{"\ud800x":1}]}})", "unexpected end of hex escape at line 1 column 32"},
           {R"({"launcher":{"size":"\udc00"}})", "lone leading surrogate in hex escape at line 1 column 27"},
           // Skipped strings and keys of skipped objects may hold them.
           {R"({"x":"\ud800","y":{"\udc00\ud800":["\udbff"]},"version":"1"})",
            "missing field `launcher` at line 1 column 60"},
       }) {
    SCOPED_TRACE(std::string(row.document));
    EXPECT_EQ(outcome(row.document), row.message);
  }
}

// A parser that recursed once per level would risk running out of stack here. The version after
// the deep value shows that parsing resumes at the right place once all levels are closed.
TEST(ManifestStrings, SkippedValuesNestToAnyDepth) {
  constexpr std::size_t DEPTH = 1'000'000;
  const std::string arrays = std::string(DEPTH, '[') + std::string(DEPTH, ']');
  std::string objects;
  for (std::size_t i = 0; i < 100'000; ++i) objects += R"({"a":)";
  objects += "[]" + std::string(100'000, '}');

  for (const std::string& deep : {arrays, objects}) {
    const std::string document = join({R"({"deep":)", deep, R"(,"version":"1")", ",", REST});
    Result<Manifest> result = parse_manifest(document);
    ASSERT_TRUE(result.ok()) << render_error(result.error());
    EXPECT_EQ(result->version, "1");
  }
  // Cut off deep inside, or ending in the wrong bracket.
  EXPECT_EQ(outcome(join({R"({"deep":)", std::string(DEPTH, '[')})),
            join({"EOF while parsing a list at line 1 column ", std::to_string(DEPTH + 8)}));
  // `{"deep":` takes 8 columns and the brackets DEPTH more, so the brace is at DEPTH + 9. The
  // innermost list is still empty, hence a value is expected there.
  EXPECT_EQ(outcome(join({R"({"deep":)", std::string(DEPTH, '['), "}"})),
            join({"expected value at line 1 column ", std::to_string(DEPTH + 9)}));
  // The kind of each open level has to be remembered, not just the depth. The prefix is 14 columns
  // and the lists 2 * DEPTH, all balanced, so the next `]` meets the object holding `a`.
  EXPECT_EQ(outcome(join({R"({"deep":[{"a":)", std::string(DEPTH, '['), std::string(DEPTH, ']'), "]}"})),
            join({"expected `,` or `}` at line 1 column ", std::to_string(2 * DEPTH + 15)}));
}

TEST(ManifestStrings, DeepNestingWhereARecordIsExpectedFailsWithoutEnteringIt) {
  constexpr std::size_t DEPTH = 1'000'000;
  EXPECT_EQ(outcome(std::string(DEPTH, '[')),
            "invalid type: sequence, expected a string at line 1 column 1");
  // The game list opens at column 9 and the error is reported at column 10, however many brackets
  // follow.
  EXPECT_EQ(outcome(join({R"({"game":)", std::string(DEPTH, '[')})),
            "invalid type: sequence, expected a string at line 1 column 10");
  EXPECT_EQ(outcome(std::string(DEPTH, '{')), "key must be a string at line 1 column 2");
}

// A wrong character is reported at its own column, a cut-off document at its last byte. What is
// reported at the end depends on the state: after `"a":1` the object is unfinished (column 11),
// after the comma a value is missing (column 12). In the last row the error falls on the final
// brace, which shows that the three numbers, too large or too long for ordinary types, were passed
// over.
TEST(ManifestStrings, SkippedValuesFollowTheSameSyntax) {
  struct Row {
    std::string_view document;
    std::string_view message;
  };
  for (const Row& row : std::initializer_list<Row>{
           // A comma before the closing bracket leaves a key or value missing
           // there (a record's own list or object says "trailing comma").
           {R"({"x":[1,]})", "expected value at line 1 column 9"},
           {R"({"x":{"a":1,}})", "key must be a string at line 1 column 13"},
           {R"({"x":[[],{}, ]})", "expected value at line 1 column 14"},
           {"{\"x\":{\"a\":[],\n}}", "key must be a string at line 2 column 1"},
           {R"({"x":{"a":{"b":[1,]}}})", "expected value at line 1 column 19"},
           {R"({"x":[{"a":1,}]})", "key must be a string at line 1 column 14"},
           {R"({"x":{"a" 1}})", "expected `:` at line 1 column 11"},
           {R"({"x":{1:1}})", "key must be a string at line 1 column 7"},
           {R"({"x":{"a":1 "b":2}})", "expected `,` or `}` at line 1 column 13"},
           {R"({"x":[1 2]})", "expected `,` or `]` at line 1 column 9"},
           {R"({"x":[,1]})", "expected value at line 1 column 7"},
           {R"({"x":{"a":1,)", "EOF while parsing a value at line 1 column 12"},
           {R"({"x":{"a":1)", "EOF while parsing an object at line 1 column 11"},
           {R"({"x":{"a")", "EOF while parsing an object at line 1 column 9"},
           {R"({"x":[1,)", "EOF while parsing a value at line 1 column 8"},
           {R"({"x":[)", "EOF while parsing a list at line 1 column 6"},
           {R"({"x":nulL})", "expected ident at line 1 column 9"},
           {R"({"x":-})", "invalid number at line 1 column 7"},
           {R"({"x":2.})", "invalid number at line 1 column 8"},
           {R"({"x":2.)", "EOF while parsing a value at line 1 column 7"},
           {R"({"x":2e)", "EOF while parsing a value at line 1 column 7"},
           {R"({"x":-)", "EOF while parsing a value at line 1 column 6"},
           {R"({"x":00})", "invalid number at line 1 column 7"},
           {R"({"x":"\a"})", "invalid escape at line 1 column 8"},
           {R"({"x":"\u00G0"})", "invalid escape at line 1 column 12"},
           {R"({"x":'a'})", "expected value at line 1 column 6"},
           // Skipped numbers are only checked, never converted.
           {R"({"x":1e99999,"y":-0.0e-99999,"z":123456789012345678901234567890,"version":"1"})",
            "missing field `launcher` at line 1 column 78"},
       }) {
    SCOPED_TRACE(std::string(row.document));
    EXPECT_EQ(outcome(row.document), row.message);
  }
}

}  // namespace
}  // namespace quellan
