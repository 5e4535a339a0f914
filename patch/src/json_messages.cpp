/*
 * Maps each JsonSyntax code to its fixed English text, as a view of a string literal that stays
 * valid for the whole run.
 */
#include "patch/src/json_messages.hpp"

namespace quellan::json {

std::string_view syntax_text(JsonSyntax code) {
  // There is no default label, so a compiler that checks switches over enums can point out a new
  // code without a text.
  switch (code) {
    case JsonSyntax::EofWhileParsingList: return "EOF while parsing a list";
    case JsonSyntax::EofWhileParsingObject: return "EOF while parsing an object";
    case JsonSyntax::EofWhileParsingString: return "EOF while parsing a string";
    case JsonSyntax::EofWhileParsingValue: return "EOF while parsing a value";
    case JsonSyntax::ExpectedColon: return "expected `:`";
    case JsonSyntax::ExpectedListCommaOrEnd: return "expected `,` or `]`";
    case JsonSyntax::ExpectedObjectCommaOrEnd: return "expected `,` or `}`";
    case JsonSyntax::ExpectedSomeIdent: return "expected ident";
    case JsonSyntax::ExpectedSomeValue: return "expected value";
    case JsonSyntax::InvalidEscape: return "invalid escape";
    case JsonSyntax::InvalidNumber: return "invalid number";
    case JsonSyntax::NumberOutOfRange: return "number out of range";
    case JsonSyntax::InvalidUnicodeCodePoint: return "invalid unicode code point";
    case JsonSyntax::ControlCharacterWhileParsingString:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case JsonSyntax::KeyMustBeAString: return "key must be a string";
    case JsonSyntax::LoneLeadingSurrogateInHexEscape: return "lone leading surrogate in hex escape";
    case JsonSyntax::TrailingComma: return "trailing comma";
    case JsonSyntax::TrailingCharacters: return "trailing characters";
    case JsonSyntax::UnexpectedEndOfHexEscape: return "unexpected end of hex escape";
  }
  // Reached only by a value that matches no enumerator, such as one made by a cast, because each
  // case returns.
  return "invalid JSON";
}

}  // namespace quellan::json
