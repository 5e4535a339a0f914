// A strict, streaming JSON reader over one in-memory document: the pieces the
// manifest's record reader is built from, with the exact messages and
// positions the player sees.
//
// Reading is pull-style: the caller peeks at the next significant byte and
// calls the operation for what it expects there. Every operation returns
// false on the first problem and leaves the reader holding that problem's
// message; nothing is read after it. The message then ends in
// " at line L column C": lines count "\n" only, the column is the 1-based byte
// index within the line (0 right after a newline) of the character where
// reading stopped:
//   - a syntax error: the offending character;
//   - an end-of-input error: the last character (line 1 column 0 when empty);
//   - a control character in a skipped string: the character before it;
//   - fail_with(): the last character consumed.
// Strings must be UTF-8, skipped ones too. A string's end is found first and
// its bytes are checked then, so invalid UTF-8 is refused on the closing
// quote (after any escape or control character problem in the string).
// Skipping a value never recurses, so any nesting depth is fine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "patch/src/json_messages.hpp"

namespace quellan::json {

// A number as JSON text gives it. An integer without fraction or exponent is
// Unsigned when it fits in 64 bits, Negative when it is below zero and fits
// in a signed 64-bit integer; every other number (fraction, exponent, out of
// those ranges, or -0) is Float: the nearest double, 0 when too small, and
// "number out of range" when too large.
struct Number {
  enum class Kind : std::uint8_t { Unsigned, Negative, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t unsigned_value = 0;
  std::int64_t negative_value = 0;
  double float_value = 0.0;
};

inline constexpr int END_OF_INPUT = -1;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Skips white space (space, tab, "\n", "\r") and returns the next byte
  // without consuming it, or END_OF_INPUT.
  [[nodiscard]] int peek();
  // Consumes the byte that peek() returned.
  void bump() { ++pos_; }

  // A string whose opening quote was consumed, up to and including its
  // closing quote. read_string() appends the decoded text to `out` and
  // refuses a lone surrogate escape; skip_string() only checks it.
  [[nodiscard]] bool read_string(std::string& out);
  [[nodiscard]] bool skip_string();

  // A number starting at the next byte ('-' or a digit).
  [[nodiscard]] bool read_number(Number& out);

  // The rest of a literal whose first letter was consumed ("ull" of null).
  [[nodiscard]] bool read_literal_rest(std::string_view rest);

  // Any one value starting at the next significant byte, checked and thrown
  // away. Nesting is tracked on the heap, not the call stack. A comma right
  // before a closing bracket is refused as the missing key ("key must be a
  // string") or value ("expected value") on that bracket, not as "trailing
  // comma".
  [[nodiscard]] bool skip_value();

  // Object members. After '{' (first) or after a member's value: consumes the
  // closing '}' and sets `more` false, or consumes the next key's opening
  // quote and sets `more` true. read_colon() follows the key.
  [[nodiscard]] bool next_member(bool first, bool& more);
  [[nodiscard]] bool read_colon();

  // Array elements. After '[' (first) or after an element: consumes the
  // closing ']' and sets `more` false, or stops before the next element and
  // sets `more` true.
  [[nodiscard]] bool next_element(bool first, bool& more);
  // After the last element a fixed-length array may have: the closing ']';
  // anything else is "trailing characters" (or "trailing comma").
  [[nodiscard]] bool close_fixed_array();

  // After the document's value: only white space may follow.
  [[nodiscard]] bool finish_document();

  // For the value starting at the next byte, which is not of the `expected`
  // kind: fails with "invalid type: FOUND, expected EXPECTED" (a scalar is
  // read first, so its own syntax errors come first; an array or object is
  // not entered).
  [[nodiscard]] bool fail_invalid_type(std::string_view expected);

  // Fails with a syntax message at the last consumed character, or at the
  // next one (the last character at the end of input).
  [[nodiscard]] bool fail(JsonSyntax code) { return fail_at(pos_, std::string(syntax_text(code))); }
  [[nodiscard]] bool fail_next(JsonSyntax code);
  // Fails with a message of the caller's at the last consumed character.
  [[nodiscard]] bool fail_with(std::string message) { return fail_at(pos_, std::move(message)); }
  // Fails with a message of the caller's about the object key just read,
  // before its colon: positioned after the white space that follows the key,
  // and on a '}' that closes the object right there.
  [[nodiscard]] bool fail_after_key(std::string message);

  // The problem after an operation returned false: message and position.
  [[nodiscard]] std::string error_text() const;

 private:
  // Where the parts of a syntactically valid number lie in the text.
  struct NumberText {
    std::size_t begin = 0, end = 0;
    std::size_t integer_begin = 0, integer_end = 0;
    std::size_t fraction_begin = 0, fraction_end = 0;
    std::int64_t exponent = 0;  // as written, capped far beyond a double's range
    bool negative = false;
    bool whole = true;  // no fraction, no exponent
  };

  bool scan_number(NumberText& number);
  // The rest of a string from `run` (not yet copied to `out`); `Unchecked`
  // once a non-ASCII byte was met at `unchecked`.
  template <bool Keep, bool Unchecked>
  bool string_body(std::string* out, std::size_t run, std::size_t unchecked);
  bool escape(std::string* out);
  bool unicode_escape(std::string* out);
  bool hex4(std::uint32_t& value);
  // next_member() and next_element() with the message for a comma that is
  // followed by the closing bracket.
  template <JsonSyntax CommaThenEnd>
  bool member_or_end(bool first, bool& more);
  template <JsonSyntax CommaThenEnd>
  bool element_or_end(bool first, bool& more);
  bool fail_at(std::size_t end, std::string message);

  std::string_view text_;
  std::size_t pos_ = 0;  // next byte to read
  std::string error_message_;
  std::size_t error_end_ = 0;  // the error sits on the byte before this index
  std::string scratch_;        // decoded strings shown in "found" texts
  std::string open_;           // skip_value's stack of open '[' and '{'
};

}  // namespace quellan::json
