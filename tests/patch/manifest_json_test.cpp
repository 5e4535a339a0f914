// parse_manifest: the records' JSON forms and every message the player can
// see for a malformed manifest, with its position.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "patch/src/manifest_json.hpp"

namespace quellan {
namespace {

// "ok", or the error line exactly as the player would see it.
std::string outcome(std::string_view document) {
  // The link count is checked with EXPECT_EQ because ASSERT can't be used in a function that
  // returns a string; a wrong count is recorded and the message still goes back for comparison.
  Result<Manifest> result = parse_manifest(document);
  if (result.ok()) return "ok";
  EXPECT_EQ(result.error().links().size(), 1u) << "the reader's error is one link";
  return render_error(result.error());
}

// Both views borrow their text. A std::string built by join inside the braced list lives until the
// full expression ends, so it outlasts the call to expect_outcomes; a Case kept in a variable
// would dangle if built from such a temporary.
struct Case {
  std::string_view document;
  std::string_view message;
};

// A mismatch is recorded and the loop goes on, so one run shows each row that fails, with its
// document in the trace.
void expect_outcomes(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.document));
    EXPECT_EQ(outcome(c.document), c.message);
  }
}

std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

// Valid records to build documents from.
constexpr std::string_view ENTRY =
    R"({"path":"bin/game","hash":"ab","size":3,"executable":true,"chunks":[{"hash":"ab","size":3}]})";

// Both arguments are pasted in as JSON text, brackets included, so a record can be tried in either
// form.
std::string manifest_with(std::string_view launcher, std::string_view game) {
  return join({R"({"version":"1.2","launcher":)", launcher, R"(,"game":)", game,
               R"(,"executable":"bin/game"})"});
}

// Must agree with what ENTRY and manifest_with spell out: the same entry is the launcher and the
// only element of game.
Manifest expected_manifest() {
  FileEntry entry{"bin/game", "ab", 3, true, {ChunkRef{"ab", 3}}};
  return Manifest{"1.2", entry, {entry}, "bin/game"};
}

TEST(ParseManifest, ExamplesFromTheFormatDescription) {
  expect_outcomes({
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\n", "EOF while parsing an object at line 2 column 0"},
      {R"({"version")", "EOF while parsing an object at line 1 column 10"},
      {R"({"version":)", "EOF while parsing a value at line 1 column 11"},
      {R"({"version" "1"})", "expected `:` at line 1 column 12"},
      {R"({"version":})", "expected value at line 1 column 12"},
      {R"({"version":"\u12g4"})", "invalid escape at line 1 column 18"},
      {"{}", "missing field `version` at line 1 column 2"},
      {"[]", "invalid length 0, expected struct Manifest with 4 elements at line 1 column 2"},
      {R"({"game":[],"game":[]})", "duplicate field `game` at line 1 column 17"},
      {"{\"version\":\n[1]}", "invalid type: sequence, expected a string at line 2 column 0"},
      {R"({"version":5,"version":"1"})",
       "invalid type: integer `5`, expected a string at line 1 column 12"},
  });
}

TEST(ParseManifest, ReadsEveryRecordInObjectAndArrayForm) {
  const std::string_view entry_array = R"(["bin/game","ab",3,true,[["ab",3]]])";
  const std::string_view entry_mixed = R"(["bin/game","ab",3,true,[{"size":3,"hash":"ab"}]])";
  // Object and array forms mix freely at each level, and an object's keys may come in any order,
  // as the reversed ones in the fifth document show. An array has no keys, so its values must
  // follow the field order.
  const std::string documents[] = {
      manifest_with(ENTRY, join({"[", ENTRY, "]"})),
      manifest_with(entry_array, join({"[", entry_array, "]"})),
      manifest_with(entry_mixed, join({"[", ENTRY, ",", entry_array, "]"})),
      join({R"(["1.2",)", entry_array, ",[", ENTRY, R"(],"bin/game"])"}),
      join({R"({"executable":"bin/game","game":[)", ENTRY,
            R"(],"launcher":{"chunks":[["ab",3]],"executable":true,"size":3,"hash":"ab","path":"bin/game"},"version":"1.2"})"}),
      join({" \t\r\n", manifest_with(ENTRY, join({"[", entry_array, "]"})), " \n\t\r "}),
  };
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    Result<Manifest> result = parse_manifest(document);
    ASSERT_TRUE(result.ok()) << render_error(result.error());
    Manifest expected = expected_manifest();
    // The third document lists two entries in game, one as an object and one as an array, which
    // decode to equal values, so its expected list gets a second copy. The index depends on the
    // order of the array above.
    if (document == documents[2]) expected.game.push_back(expected.game.front());
    EXPECT_EQ(*result, expected);
  }
}

TEST(ParseManifest, EmptyGameListAndEmptyChunksAreFine) {
  // The reader checks shape and not sense: an empty version, an empty hash and size 0 pass, and
  // nothing ties the executable to the launcher's path.
  Result<Manifest> result = parse_manifest(
      R"({"version":"","launcher":["l","",0,false,[]],"game":[],"executable":"x"})");
  ASSERT_TRUE(result.ok()) << render_error(result.error());
  EXPECT_TRUE(result->game.empty());
  EXPECT_TRUE(result->launcher.chunks.empty());
  EXPECT_EQ(result->launcher.path, "l");
  EXPECT_EQ(result->executable, "x");
}

TEST(ParseManifest, SkipsUnknownKeysAtEveryLevel) {
  // Ends in a comma, so another key has to follow wherever it is pasted. The value nests lists and
  // objects and holds an escaped quote, so a skip that merely looked for the next comma or quote
  // would stop too early.
  const std::string noise = R"("extra":{"a":[1,-2.5e3,{"b":null}],"c":"\u00e9\"","d":[[],{}]},)";
  // Keys are case-sensitive: "Version" is unknown, so its number is skipped and raises neither a
  // type error nor a duplicate.
  const std::string document =
      join({R"({)", noise, R"("version":"1.2","Version":7,"launcher":{)", noise,
            R"("path":"bin/game","hash":"ab","size":3,"executable":true,"chunks":[{)", noise,
            R"("hash":"ab","x":true,"size":3,"y":false}],"z":null},"game":[)", ENTRY,
            R"(],"executable":"bin/game","tail":[true,false,null,0,"s"]})"});
  Result<Manifest> result = parse_manifest(document);
  ASSERT_TRUE(result.ok()) << render_error(result.error());
  EXPECT_EQ(*result, expected_manifest());
}

TEST(ParseManifest, KeepsTextsExactlyAsWritten) {
  // JSON escapes are decoded and nothing else is altered: the path is a, one backslash, b. Outer
  // spaces stay, the hash keeps its case, and backslashes are not turned into slashes.
  Result<Manifest> result = parse_manifest(
      R"({"version":" v1 ","launcher":{"path":"a\\b","hash":"ABCDEF","size":0,"executable":false,"chunks":[]},"game":[],"executable":"A\\B"})");
  ASSERT_TRUE(result.ok()) << render_error(result.error());
  EXPECT_EQ(result->version, " v1 ");
  EXPECT_EQ(result->launcher.path, "a\\b");
  EXPECT_EQ(result->launcher.hash, "ABCDEF");
  EXPECT_EQ(result->executable, "A\\B");
}

TEST(ParseManifest, SizeAcceptsTheWholeUnsignedRange) {
  // The last value is 2^64 - 1, which neither a signed 64-bit integer nor a double holds exactly,
  // so a detour through either would change the digits compared below.
  for (std::string_view size : {"0", "1", "18446744073709551615"}) {
    SCOPED_TRACE(std::string(size));
    Result<Manifest> result = parse_manifest(
        manifest_with(
            join({R"({"path":"p","hash":"h","executable":false,"chunks":[],"size":)", size, "}"}),
                      "[]"));
    ASSERT_TRUE(result.ok()) << render_error(result.error());
    EXPECT_EQ(std::to_string(result->launcher.size), size);
  }
}

TEST(ParseManifest, WrongKindForARecord) {
  // A scalar is quoted in the message and reported at its last byte: in the row with 1.5, the
  // bracket of chunks is byte 23 and the number fills 24 to 26.
  expect_outcomes({
      {R"("x")", R"(invalid type: string "x", expected struct Manifest at line 1 column 3)"},
      {"5", "invalid type: integer `5`, expected struct Manifest at line 1 column 1"},
      {"  null", "invalid type: null, expected struct Manifest at line 1 column 6"},
      {"true", "invalid type: boolean `true`, expected struct Manifest at line 1 column 4"},
      {R"({"launcher":false})",
       "invalid type: boolean `false`, expected struct FileEntry at line 1 column 17"},
      {R"({"game":[-7]})", "invalid type: integer `-7`, expected struct FileEntry at line 1 column 11"},
      {R"({"launcher":{"chunks":[1.5]}})",
       "invalid type: floating point `1.5`, expected struct ChunkRef at line 1 column 26"},
  });
}

TEST(ParseManifest, WrongKindForAField) {
  // Lists and objects are refused unread, so they are reported one column before their bracket: {}
  // after version gives 11, the colon, while null in the same place is read to its end at 15.
  // Kinds are not converted, so the string "5" is no size and 0 is no boolean.
  expect_outcomes({
      {R"({"version":null})", "invalid type: null, expected a string at line 1 column 15"},
      {R"({"version":{}})", "invalid type: map, expected a string at line 1 column 11"},
      {R"({"executable":["x"]})", "invalid type: sequence, expected a string at line 1 column 14"},
      {R"({"launcher":{"path":1}})", "invalid type: integer `1`, expected a string at line 1 column 21"},
      {R"({"launcher":{"hash":true}})",
       "invalid type: boolean `true`, expected a string at line 1 column 24"},
      {R"({"launcher":{"size":"5"}})", R"(invalid type: string "5", expected u64 at line 1 column 23)"},
      {R"({"launcher":{"size":[]}})", "invalid type: sequence, expected u64 at line 1 column 20"},
      {R"({"launcher":{"executable":"yes"}})",
       R"(invalid type: string "yes", expected a boolean at line 1 column 31)"},
      {R"({"launcher":{"executable":0}})",
       "invalid type: integer `0`, expected a boolean at line 1 column 27"},
      {R"({"launcher":{"chunks":{}}})", "invalid type: map, expected a sequence at line 1 column 22"},
      {R"({"game":"all"})", R"(invalid type: string "all", expected a sequence at line 1 column 13)"},
      {R"({"launcher":{"chunks":[{"size":"1"}]}})",
       R"(invalid type: string "1", expected u64 at line 1 column 34)"},
  });
}

TEST(ParseManifest, SizeRefusesNegativeFractionalAndOversizedNumbers) {
  // The value starts at column 21; the error sits on its last character.
  auto with_size = [](std::string_view size) {
    // The closing braces follow the value directly, so an unfinished number meets a brace where a
    // digit is due. Malformed numbers are reported on the byte that breaks them: "1." fills 21 and
    // 22, and the brace at 23 is named.
    return join({R"({"launcher":{"size":)", size, "}}"});
  };
  struct SizeCase {
    std::string_view size;
    std::string_view message;
  };
  // Integers stay integers down to -2^63 and are then refused as a value; one lower, or from 2^64
  // up, they become floating point and are refused as a type. So does -0, whose sign an integer
  // can't keep. Numbers too small for a double round to zero, but ones too large are an error of
  // their own. The list's type is spelled out because a range-for can't deduce it from nested
  // braces.
  for (const SizeCase& c : std::initializer_list<SizeCase>{
           {"-1", "invalid value: integer `-1`, expected u64 at line 1 column 22"},
           {"-9223372036854775808",
            "invalid value: integer `-9223372036854775808`, expected u64 at line 1 column 40"},
           {"-9223372036854775809",
            "invalid type: floating point `-9.223372036854776e+18`, expected u64 at line 1 column 40"},
           {"18446744073709551616",
            "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 40"},
           {"1.0", "invalid type: floating point `1.0`, expected u64 at line 1 column 23"},
           {"-0", "invalid type: floating point `-0.0`, expected u64 at line 1 column 22"},
           {"0.0", "invalid type: floating point `0.0`, expected u64 at line 1 column 23"},
           {"1e3", "invalid type: floating point `1000.0`, expected u64 at line 1 column 23"},
           {"1E+21", "invalid type: floating point `1e+21`, expected u64 at line 1 column 25"},
           {"1e-7", "invalid type: floating point `1e-7`, expected u64 at line 1 column 24"},
           {"5e-324", "invalid type: floating point `5e-324`, expected u64 at line 1 column 26"},
           {"1e-400", "invalid type: floating point `0.0`, expected u64 at line 1 column 26"},
           {"-1e-400", "invalid type: floating point `-0.0`, expected u64 at line 1 column 27"},
           {"1e400", "number out of range at line 1 column 25"},
           {"-1.5e309", "number out of range at line 1 column 28"},
           {"18446744073709551616.", "invalid number at line 1 column 42"},
           {"1.", "invalid number at line 1 column 23"},
           {"1.e5", "invalid number at line 1 column 23"},
           {"1e", "invalid number at line 1 column 23"},
           {"1e+}", "invalid number at line 1 column 24"},
           {"01", "invalid number at line 1 column 22"},
           {"-", "invalid number at line 1 column 22"},
           {"-a", "invalid number at line 1 column 22"},
           {"+1", "expected value at line 1 column 21"},
           {".5", "expected value at line 1 column 21"},
       }) {
    SCOPED_TRACE(std::string(c.size));
    EXPECT_EQ(outcome(with_size(c.size)), c.message);
  }
}

TEST(ParseManifest, MissingFieldIsTheFirstInDeclarationOrderOnTheClosingBrace) {
  // The order is version, launcher, game, executable for the manifest and path, hash, size,
  // executable, chunks for an entry. The third row lacks size and chunks, and size is named. The
  // fourth also stops before its outer brace, but the entry's own brace at 62 is reached first.
  expect_outcomes({
      {R"({"version":"1"})", "missing field `launcher` at line 1 column 15"},
      {R"({"executable":"x","version":"1","launcher":["p","h",1,true,[]]})",
       "missing field `game` at line 1 column 63"},
      {R"({"launcher":{"path":"p","hash":"h","executable":true}})",
       "missing field `size` at line 1 column 53"},
      {R"({"launcher":{"path":"p","hash":"h","size":1,"executable":true})",
       "missing field `chunks` at line 1 column 62"},
      {R"({"launcher":{"chunks":[{"hash":"h"  }]}})", "missing field `size` at line 1 column 37"},
      {"{\"launcher\":{\n}}", "missing field `path` at line 2 column 1"},
  });
}

// The repeated key is refused before its colon and value are read, once the
// white space after it is passed (and a '}' right there, which would end the
// object, is taken too).
TEST(ParseManifest, DuplicateFieldIsRefusedAfterTheRepeatedKeyBeforeItsValue) {
  expect_outcomes({
      {R"({"version":"1","version":"1"})", "duplicate field `version` at line 1 column 24"},
      {R"({"version":"1","version" : 5})", "duplicate field `version` at line 1 column 25"},
      {R"({"version":"1","version" :)", "duplicate field `version` at line 1 column 25"},
      {R"({"version":"1","version"   )", "duplicate field `version` at line 1 column 27"},
      {"{\"version\":\"1\",\"version\"\n\t: 5}", "duplicate field `version` at line 2 column 1"},
      {R"({"version":"1","version"})", "duplicate field `version` at line 1 column 25"},
      {R"({"version":"1","version" })", "duplicate field `version` at line 1 column 26"},
      {R"({"version":"1","version" ,)", "duplicate field `version` at line 1 column 25"},
      {R"({"version":"1","version")", "duplicate field `version` at line 1 column 24"},
      {R"({"version":"1","\u0076ersion":"2"})", "duplicate field `version` at line 1 column 29"},
      {R"({"launcher":{"size":1,"size":1}})", "duplicate field `size` at line 1 column 28"},
      {R"({"launcher":{"size":1,"size"  :1}})", "duplicate field `size` at line 1 column 30"},
      {R"({"launcher":{"chunks":[{"hash":"a","hash":"b"}]}})",
       "duplicate field `hash` at line 1 column 41"},
      // Unknown keys may repeat: they are skipped.
      {R"({"x":1,"x":2,"version":"1"})", "missing field `launcher` at line 1 column 27"},
  });
}

TEST(ParseManifest, ArrayFormLengthErrors) {
  // Too few values are noticed at the closing bracket, and the message counts those read. After a
  // chunk's last value, the 1 at byte 29, input that ends is an unfinished list, but a comma that
  // ends the input is itself reported, at 30. With something after the comma, that next byte is
  // named: trailing characters for a value, a trailing comma for a bracket.
  expect_outcomes({
      {R"(["1"])", "invalid length 1, expected struct Manifest with 4 elements at line 1 column 5"},
      {R"(["1", ["p","h",1,true,[]] , [] ])",
       "invalid length 3, expected struct Manifest with 4 elements at line 1 column 32"},
      {R"({"launcher":["p","h",1,true]})",
       "invalid length 4, expected struct FileEntry with 5 elements at line 1 column 28"},
      {R"({"launcher":{"chunks":[["h"]]}})",
       "invalid length 1, expected struct ChunkRef with 2 elements at line 1 column 28"},
      {R"({"launcher":{"chunks":[[]]}})",
       "invalid length 0, expected struct ChunkRef with 2 elements at line 1 column 25"},
      // Too many values.
      {R"({"launcher":{"chunks":[["h",1,2]]}})", "trailing characters at line 1 column 31"},
      {R"({"launcher":{"chunks":[["h",1 ,]]}})", "trailing comma at line 1 column 32"},
      {R"({"launcher":{"chunks":[["h",1 2]]}})", "trailing characters at line 1 column 31"},
      {R"({"launcher":{"chunks":[["h",1)", "EOF while parsing a list at line 1 column 29"},
      {R"({"launcher":{"chunks":[["h",1,)", "trailing characters at line 1 column 30"},
      // Too few, with a syntax error instead of the closing bracket.
      {R"({"launcher":{"chunks":[["h" 1]]}})", "expected `,` or `]` at line 1 column 29"},
      {R"({"launcher":{"chunks":[["h",]]}})", "trailing comma at line 1 column 29"},
  });
}

TEST(ParseManifest, SyntaxMessages) {
  // A whole valid manifest, so the rows built on it test only what follows the value. The x comes
  // after one space, hence size + 2.
  const std::string complete = manifest_with(ENTRY, "[]");
  // A cut-off word is an end-of-input error if the document stops there, and otherwise "expected
  // ident" at the first byte that differs. The row with fals shows that skipped values are still
  // held to JSON syntax. Escapes are case-sensitive, so \U is refused, and a byte order mark is
  // not skipped.
  expect_outcomes({
      {"[", "EOF while parsing a list at line 1 column 1"},
      {R"(["1",)", "EOF while parsing a value at line 1 column 5"},
      {R"({"version":"1")", "EOF while parsing an object at line 1 column 14"},
      {R"({"version":"1",)", "EOF while parsing a value at line 1 column 15"},
      {R"({"version":"abc)", "EOF while parsing a string at line 1 column 15"},
      {R"({"vers)", "EOF while parsing a string at line 1 column 6"},
      {R"({"version":"ab\)", "EOF while parsing a string at line 1 column 15"},
      {R"({"version":"\u12)", "EOF while parsing a string at line 1 column 16"},
      {"{\"version\":tru", "EOF while parsing a value at line 1 column 14"},
      {R"({"launcher":{"executable":tru}})", "expected ident at line 1 column 30"},
      {R"({"version":nul})", "expected ident at line 1 column 15"},
      {R"({"x":fals})", "expected ident at line 1 column 10"},
      {R"(["1" "2"])", "expected `,` or `]` at line 1 column 6"},
      {R"({"version":"1" "x"})", "expected `,` or `}` at line 1 column 16"},
      {R"({"version"})", "expected `:` at line 1 column 11"},
      {R"({"version":"\x"})", "invalid escape at line 1 column 14"},
      {R"({"version":"\u00e9\U00e9"})", "invalid escape at line 1 column 20"},
      {R"({"version":1e400})", "number out of range at line 1 column 16"},
      {R"({5:1})", "key must be a string at line 1 column 2"},
      {R"({"version":"1",5:1})", "key must be a string at line 1 column 16"},
      {R"({"version":"1",})", "trailing comma at line 1 column 16"},
      {R"(["1",])", "trailing comma at line 1 column 6"},
      {join({complete, " x"}),
       join({"trailing characters at line 1 column ", std::to_string(complete.size() + 2)})},
      {join({complete, "\n{}"}), "trailing characters at line 2 column 1"},
      {join({complete, " \n\t\r "}), "ok"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{\"version\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 14"},
  });
}

TEST(ParseManifest, PositionsCountLineFeedsAndBytes) {
  // Only a line feed starts a new line; a carriage return or a tab is one ordinary column. The
  // two-byte letter in the fifth row puts the 5 at column 19, where counting letters would give
  // 18.
  expect_outcomes({
      {"\n\n  5", "invalid type: integer `5`, expected struct Manifest at line 3 column 3"},
      {"{\r\n\"version\":5}", "invalid type: integer `5`, expected a string at line 2 column 11"},
      {"{\r\"version\":5}", "invalid type: integer `5`, expected a string at line 1 column 13"},
      {"{\t\"version\":5}", "invalid type: integer `5`, expected a string at line 1 column 13"},
      {"{\"\xC3\xA9\":1,\"version\":5}", "invalid type: integer `5`, expected a string at line 1 column 19"},
      {"{\"version\":\n5}", "invalid type: integer `5`, expected a string at line 2 column 1"},
      {"{\"version\":\n\n  {", "invalid type: map, expected a string at line 3 column 2"},
      {"{\"version\":\"1\"\n", "EOF while parsing an object at line 2 column 0"},
      {"\n", "EOF while parsing a value at line 2 column 0"},
      {"  ", "EOF while parsing a value at line 1 column 2"},
  });
}

TEST(ParseManifest, FirstProblemInDocumentOrderWins) {
  // Errors surface as bytes are read, with no later ranking. In the last row version is missing
  // too, but that shows only at the closing brace, and the bad list is reached before it.
  expect_outcomes({
      // The repeated key is refused before its value (here: cut off) is read.
      {R"({"version":"1","version":)", "duplicate field `version` at line 1 column 24"},
      // A scalar of the wrong kind is read first: its own syntax error wins.
      {R"({"version":tx})", "expected ident at line 1 column 13"},
      {R"({"version":"\q", "version":1})", "invalid escape at line 1 column 14"},
      {R"({"version":01})", "invalid number at line 1 column 13"},
      // An array or object of the wrong kind is not entered.
      {R"({"version":[}})", "invalid type: sequence, expected a string at line 1 column 11"},
      // A skipped value's problem comes before the missing field.
      {R"({"x":[1 2]})", "expected `,` or `]` at line 1 column 9"},
  });
}

}  // namespace
}  // namespace quellan
