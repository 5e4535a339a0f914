// Every message the manifest's JSON reader can produce, in one table.
//
// Syntax problems are a JsonSyntax code with one fixed text. Problems with the
// shape of a record (a value of the wrong kind, a missing or repeated field, a
// short array) are templates filled with fill_template(). Every message the
// player sees then gets the position suffix AT_POSITION.
#pragma once

#include <cstdint>
#include <string_view>

namespace quellan::json {

enum class JsonSyntax : std::uint8_t {
  EofWhileParsingList,
  EofWhileParsingObject,
  EofWhileParsingString,
  EofWhileParsingValue,
  ExpectedColon,
  ExpectedListCommaOrEnd,
  ExpectedObjectCommaOrEnd,
  ExpectedSomeIdent,
  ExpectedSomeValue,
  InvalidEscape,
  InvalidNumber,
  NumberOutOfRange,
  InvalidUnicodeCodePoint,
  ControlCharacterWhileParsingString,
  KeyMustBeAString,
  LoneLeadingSurrogateInHexEscape,
  TrailingComma,
  TrailingCharacters,
  UnexpectedEndOfHexEscape,
};

// The player-facing text of a syntax problem, e.g. "expected `:`".
[[nodiscard]] std::string_view syntax_text(JsonSyntax code);

// Shape problems: {found} and {expected} texts, field names, counts.
inline constexpr std::string_view INVALID_TYPE = "invalid type: {}, expected {}";
inline constexpr std::string_view INVALID_VALUE = "invalid value: {}, expected {}";
inline constexpr std::string_view INVALID_LENGTH = "invalid length {}, expected {}";
inline constexpr std::string_view MISSING_FIELD = "missing field `{}`";
inline constexpr std::string_view DUPLICATE_FIELD = "duplicate field `{}`";

// Appended to every message: message, line, column.
inline constexpr std::string_view AT_POSITION = "{} at line {} column {}";

}  // namespace quellan::json
