/*
 * Reads JSON from a string view through one cursor, pos_, which only moves forward. Callers peek
 * at the next significant byte, consume it with bump() and call the operation that reads the rest,
 * so strings start after their opening quote while numbers start on their first byte. A failing
 * operation records a message and an end index and returns false, which callers hand straight up;
 * line and column are worked out only when error_text() is called. Since most errors are placed at
 * pos_, whether a byte is consumed before or after a check decides which character the player is
 * pointed to.
 */
#include "patch/src/json_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "patch/src/error.hpp"
#include "patch/src/json_found.hpp"
#include "patch/src/utf8.hpp"

namespace quellan::json {
namespace {

// Multiplying ONES by a byte value repeats that value in all eight bytes of a word.
constexpr std::uint64_t ONES = 0x0101010101010101ull;
constexpr std::uint64_t HIGHS = 0x8080808080808080ull;

// True when some byte of the 8 is '"', '\\', a control character or not
// ASCII: the bytes a string scan has to stop at. (Each term flags a byte with
// its high bit exactly when such a byte exists.)
bool has_special_byte(std::uint64_t word) {
  // XOR turns a matching byte into zero, and zero minus one sets the high bit: '"' gives 0x22 ^
  // 0x22 = 0, then 0xFF. A borrow can also flag the byte above a real match, so the result tells
  // only whether a special byte exists, not where. All bytes are treated alike, so byte order does
  // not matter.
  const std::uint64_t quote = word ^ (ONES * '"');
  const std::uint64_t backslash = word ^ (ONES * '\\');
  const std::uint64_t flags = ((quote - ONES) & ~quote) | ((backslash - ONES) & ~backslash) |
                              ((word - ONES * 0x20) & ~word) | word;
  return (flags & HIGHS) != 0;
}

// Has to refuse the same bytes that has_special_byte() looks for; otherwise a string would be
// scanned differently in its eight-byte blocks and in its tail.
bool is_plain_string_byte(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// Takes an int so that a result of peek() can be passed directly; END_OF_INPUT is simply not a
// digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Does not check for surrogates; unicode_escape() sorts them out before calling. Example: 0x20AC
// takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// The kind says which of the three value fields counts; the other two hold zero.
std::string describe(const Number& number) {
  switch (number.kind) {
    case Number::Kind::Unsigned: return found_integer(number.unsigned_value);
    case Number::Kind::Negative: return found_integer(number.negative_value);
    case Number::Kind::Float: break;
  }
  return found_float(number.float_value);
}

}  // namespace

// The white space is consumed even though the returned byte is not, so pos_ then stands on that
// byte, as bump() and fail_next() expect. The cast keeps a byte such as 0xFF from turning into -1,
// which is END_OF_INPUT, where char is signed.
int Reader::peek() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
    ++pos_;
  }
  return END_OF_INPUT;
}

// Returns false in every case so that callers can write "return fail(...)". A later failure
// replaces the recorded one.
bool Reader::fail_at(std::size_t end, std::string message) {
  error_message_ = std::move(message);
  error_end_ = end;
  return false;
}

bool Reader::fail_after_key(std::string message) {
  // The object's end is looked for first: white space is passed, and a '}'
  // right there is consumed.
  if (peek() == '}') bump();
  return fail_with(std::move(message));
}

// The + 1 places the error on the unread byte at pos_. At the end of input there is none, and the
// minimum moves the error back to the last character.
bool Reader::fail_next(JsonSyntax code) {
  return fail_at(std::min(text_.size(), pos_ + 1), std::string(syntax_text(code)));
}

std::string Reader::error_text() const {
  const std::string_view before = text_.substr(0, error_end_);
  const std::size_t newline = before.rfind('\n');
  const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
  const auto lines = std::count(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(line_start), '\n');
  return fill_template(AT_POSITION, {error_message_, std::to_string(lines + 1),
                                     std::to_string(error_end_ - line_start)});
}

// ---- strings ---------------------------------------------------------------

bool Reader::read_string(std::string& out) { return string_body<true, false>(&out, pos_, 0); }

// With Keep false the null pointer is never written through. The last argument has no meaning
// until a non-ASCII byte is met.
bool Reader::skip_string() { return string_body<false, false>(nullptr, pos_, 0); }

// Everything before the first non-ASCII byte is UTF-8: plain ASCII strings
// are never checked again. From that byte to the closing quote is checked
// once the quote is found; escapes are ASCII and decode to whole characters,
// so the raw bytes are as valid as the decoded text.
template <bool Keep, bool Unchecked>
bool Reader::string_body(std::string* out, std::size_t run, std::size_t unchecked) {
  // With Keep, the bytes from run up to pos_ are accepted but not yet copied. They are appended in
  // one piece at the closing quote or a backslash, so a string without escapes needs a single
  // append.
  const char* data = text_.data();
  const std::size_t size = text_.size();
  for (;;) {
    // Up to the next byte to stop at, on a local index that stays in a register.
    std::size_t at = pos_;
    while (at + 8 <= size) {
      std::uint64_t word;
      // memcpy reads the word at any alignment. A block with a special byte is left to the byte
      // loop below, which finds the exact place.
      std::memcpy(&word, data + at, sizeof word);
      if (has_special_byte(word)) break;
      at += 8;
    }
    while (at < size && is_plain_string_byte(static_cast<unsigned char>(data[at]))) ++at;
    // Written back before any check, because fail() takes the error position from pos_.
    pos_ = at;
    if (pos_ == size) return fail(JsonSyntax::EofWhileParsingString);

    const auto c = static_cast<unsigned char>(data[pos_]);
    if (c == '"') {
      if constexpr (Keep) out->append(data + run, pos_ - run);
      ++pos_;
      if constexpr (Unchecked) {
        // The closing quote is already consumed, so the checked length leaves it out with - 1,
        // while a failure is still reported on the quote.
        if (!is_valid_utf8(text_.substr(unchecked, pos_ - 1 - unchecked))) {
          return fail(JsonSyntax::InvalidUnicodeCodePoint);
        }
      }
      return true;
    }
    if (c == '\\') {
      if constexpr (Keep) out->append(data + run, pos_ - run);
      ++pos_;
      if (!escape(out)) return false;
      // The escape appended its own decoded text, so the next raw piece starts after it.
      run = pos_;
    } else if (c < 0x20) {
      // A kept string stops on the control character, a skipped one before it.
      if constexpr (Keep) ++pos_;
      return fail(JsonSyntax::ControlCharacterWhileParsingString);
    } else if constexpr (!Unchecked) {
      // Switches once to the variant that validates at the closing quote. pos_ stays on the
      // non-ASCII byte, which the other variant meets again and steps over, and run goes along so
      // that the pending bytes are still copied. That variant never calls itself, so the depth is
      // at most one extra call.
      return string_body<Keep, true>(out, run, pos_);
    } else {
      // Takes at least one byte, without which the loop would stop at the same byte forever, then
      // the rest of the non-ASCII run without going back to the word scan.
      do ++pos_;
      while (pos_ < size && static_cast<unsigned char>(data[pos_]) >= 0x80);
    }
  }
}

// After a backslash. `out` is null when the string is only skipped.
bool Reader::escape(std::string* out) {
  if (pos_ == text_.size()) return fail(JsonSyntax::EofWhileParsingString);
  char decoded = 0;
  // The letter is consumed before it is judged, so an invalid escape is reported on the letter,
  // not on the backslash.
  switch (text_[pos_++]) {
    case '"': decoded = '"'; break;
    case '\\': decoded = '\\'; break;
    case '/': decoded = '/'; break;
    case 'b': decoded = '\b'; break;
    case 'f': decoded = '\f'; break;
    case 'n': decoded = '\n'; break;
    case 'r': decoded = '\r'; break;
    case 't': decoded = '\t'; break;
    case 'u': {
      if (out != nullptr) return unicode_escape(out);
      std::uint32_t ignored = 0;
      return hex4(ignored);  // a skipped string may hold lone surrogates
    }
    default: return fail(JsonSyntax::InvalidEscape);
  }
  if (out != nullptr) *out += decoded;
  return true;
}

// The four hex digits of a \u escape, read as one unit: a bad digit is
// reported on the fourth character.
bool Reader::hex4(std::uint32_t& value) {
  // pos_ never exceeds the size here, so the subtraction cannot wrap. Moving pos_ to the end puts
  // the error on the last character.
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    return fail(JsonSyntax::EofWhileParsingString);
  }
  value = 0;
  bool valid = true;
  for (std::size_t k = 0; k < 4; ++k) {
    const int digit = hex_value(text_[pos_ + k]);
    valid = valid && digit >= 0;
    // For "00e9" the value grows 0, 0, 0xE, 0xE9. The mask only keeps the -1 of a bad digit in
    // range; the value is of no use then, as the function returns false.
    value = (value << 4) | static_cast<std::uint32_t>(digit & 0xF);
  }
  pos_ += 4;
  return valid || fail(JsonSyntax::InvalidEscape);
}

// After "\u" in a kept string: a code point, or a surrogate pair written as
// two escapes. A lone surrogate would not be UTF-8, so it is refused.
bool Reader::unicode_escape(std::string* out) {
  std::uint32_t first = 0;
  if (!hex4(first)) return false;
  if (first >= 0xDC00 && first <= 0xDFFF) return fail(JsonSyntax::LoneLeadingSurrogateInHexEscape);
  if (first < 0xD800 || first > 0xDBFF) {
    append_utf8(*out, first);
    return true;
  }
  for (const char expected : {'\\', 'u'}) {
    if (pos_ == text_.size()) return fail(JsonSyntax::EofWhileParsingString);
    if (text_[pos_++] != expected) return fail(JsonSyntax::UnexpectedEndOfHexEscape);
  }
  std::uint32_t second = 0;
  if (!hex4(second)) return false;
  if (second < 0xDC00 || second > 0xDFFF) return fail(JsonSyntax::LoneLeadingSurrogateInHexEscape);
  // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
  // largest pair gives 0x10FFFF, so append_utf8() needs four bytes at most.
  append_utf8(*out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
  return true;
}

// ---- numbers and literals --------------------------------------------------

bool Reader::scan_number(NumberText& number) {
  // The caller must have seen '-' or a digit at pos_, since the first byte is read without a
  // bounds check. Only positions, sign and exponent are noted; skip_value() needs no more, and
  // read_number() converts from them.
  const std::size_t size = text_.size();
  auto digit_at = [&](std::size_t at) { return at < size && is_digit(text_[at]); };

  number = NumberText{};
  number.begin = pos_;
  if (text_[pos_] == '-') {
    number.negative = true;
    ++pos_;
  }
  if (pos_ == size) return fail(JsonSyntax::EofWhileParsingValue);
  number.integer_begin = pos_;
  const char first = text_[pos_++];
  if (first == '0') {
    // In "01" the error lands on the 1, which has not been consumed.
    if (digit_at(pos_)) return fail_next(JsonSyntax::InvalidNumber);  // one leading zero only
  } else if (is_digit(first)) {
    while (digit_at(pos_)) ++pos_;
  } else {
    return fail(JsonSyntax::InvalidNumber);
  }
  number.integer_end = pos_;

  if (pos_ < size && text_[pos_] == '.') {
    ++pos_;
    number.fraction_begin = pos_;
    while (digit_at(pos_)) ++pos_;
    // At least one digit must follow the point: "1.x" fails on the x, and "1." at the end of the
    // text is an end-of-input error.
    if (pos_ == number.fraction_begin) {
      return fail_next(pos_ < size ? JsonSyntax::InvalidNumber : JsonSyntax::EofWhileParsingValue);
    }
    number.fraction_end = pos_;
    number.whole = false;
  }
  if (pos_ < size && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    bool negative_exponent = false;
    if (pos_ < size && (text_[pos_] == '+' || text_[pos_] == '-')) {
      negative_exponent = text_[pos_] == '-';
      ++pos_;
    }
    if (pos_ == size) return fail(JsonSyntax::EofWhileParsingValue);
    if (!is_digit(text_[pos_])) {
      ++pos_;
      return fail(JsonSyntax::InvalidNumber);
    }
    constexpr std::int64_t CAP = std::int64_t{1} << 40;  // far beyond any double's exponent
    std::int64_t exponent = 0;
    while (digit_at(pos_)) {
      // Clamping after every digit keeps exponent * 10 far from overflow however many digits are
      // written, and the loop still consumes them all.
      exponent = std::min(CAP, exponent * 10 + (text_[pos_] - '0'));
      ++pos_;
    }
    number.exponent = negative_exponent ? -exponent : exponent;
    // An exponent makes the number a Float even when its value is whole, as in 1e2.
    number.whole = false;
  }
  number.end = pos_;
  return true;
}

bool Reader::read_number(Number& out) {
  NumberText number;
  if (!scan_number(number)) return false;
  const char* data = text_.data();

  if (number.whole) {
    std::uint64_t value = 0;
    bool fits = true;
    for (std::size_t i = number.integer_begin; i < number.integer_end && fits; ++i) {
      const auto digit = static_cast<std::uint64_t>(data[i] - '0');
      // Tests for overflow before multiplying. With value 1844674407370955161 a digit 5 still
      // fits, giving the largest 64-bit value, while a digit 6 does not. The next line may then
      // wrap, but the value is not used once fits is false.
      fits = value <= (std::numeric_limits<std::uint64_t>::max() - digit) / 10;
      value = value * 10 + digit;
    }
    constexpr std::uint64_t MOST_NEGATIVE = std::uint64_t{1} << 63;
    if (fits && !number.negative) {
      out = Number{Number::Kind::Unsigned, value, 0, 0.0};
      return true;
    }
    // Zero is left out because an integer cannot hold the sign of -0. Subtracting in unsigned
    // arithmetic also covers 2^63, whose negative exists as a signed value although its positive
    // does not.
    if (fits && value != 0 && value <= MOST_NEGATIVE) {
      out = Number{Number::Kind::Negative, 0, static_cast<std::int64_t>(0 - value), 0.0};
      return true;
    }
    // -0 and integers beyond 64 bits are read as doubles.
  }

  double value = 0.0;
  // The end pointer is not checked because scan_number() has already accepted exactly this range
  // as a number.
  const auto result = std::from_chars(data + number.begin, data + number.end, value);
  if (result.ec == std::errc::result_out_of_range) {
    // Out of range either way: too large is an error, too small is zero.
    const bool zero_integer = number.integer_end - number.integer_begin == 1 &&
                              data[number.integer_begin] == '0';
    // from_chars does not say which way the value was out of range, so its size is estimated as
    // 0.DIGITS x 10^magnitude. 1e400 gives 400 + 1 = 401, too large. 0.001e-400 has two zeros
    // after the point and gives -402, which reads as zero.
    std::int64_t magnitude = number.exponent;
    if (!zero_integer) {
      magnitude += static_cast<std::int64_t>(number.integer_end - number.integer_begin);
    } else {
      std::size_t i = number.fraction_begin;
      while (i < number.fraction_end && data[i] == '0') ++i;
      magnitude -= static_cast<std::int64_t>(i - number.fraction_begin);
    }
    if (magnitude > 0) return fail(JsonSyntax::NumberOutOfRange);
    value = number.negative ? -0.0 : 0.0;
  }
  out = Number{Number::Kind::Float, 0, 0, value};
  return true;
}

// Does not look past the literal: in "nullx" the x is left for whatever is read next to refuse.
bool Reader::read_literal_rest(std::string_view rest) {
  for (const char expected : rest) {
    if (pos_ == text_.size()) return fail(JsonSyntax::EofWhileParsingValue);
    if (text_[pos_++] != expected) return fail(JsonSyntax::ExpectedSomeIdent);
  }
  return true;
}

// ---- containers ------------------------------------------------------------

template <JsonSyntax CommaThenEnd>
bool Reader::member_or_end(bool first, bool& more) {
  // On success more tells a key from the closing bracket, so it is cleared before any return. A
  // comma right after '{' matches none of the separator branches and ends as "key must be a
  // string".
  more = false;
  int c = peek();
  if (c == '}') {
    bump();
    return true;
  }
  if (c == ',' && !first) {
    bump();
    c = peek();
    // Not consumed, so the error sits on the '}' whichever message the caller chose.
    if (c == '}') return fail_next(CommaThenEnd);
    if (c == END_OF_INPUT) return fail_next(JsonSyntax::EofWhileParsingValue);
  } else if (c == END_OF_INPUT) {
    return fail_next(JsonSyntax::EofWhileParsingObject);
  } else if (!first) {
    return fail_next(JsonSyntax::ExpectedObjectCommaOrEnd);
  }
  if (c != '"') return fail_next(JsonSyntax::KeyMustBeAString);
  // Consumes the opening quote, because read_string() and skip_string() start on the first byte
  // after it.
  bump();
  more = true;
  return true;
}

bool Reader::next_member(bool first, bool& more) {
  return member_or_end<JsonSyntax::TrailingComma>(first, more);
}

bool Reader::read_colon() {
  const int c = peek();
  if (c == ':') {
    bump();
    return true;
  }
  return fail_next(c == END_OF_INPUT ? JsonSyntax::EofWhileParsingObject : JsonSyntax::ExpectedColon);
}

template <JsonSyntax CommaThenEnd>
bool Reader::element_or_end(bool first, bool& more) {
  // Unlike the object version it does not check what the element starts with. For "[,1]" it
  // reports an element, and the code that reads the value has to refuse the comma.
  more = false;
  int c = peek();
  if (c == ']') {
    bump();
    return true;
  }
  if (c == ',' && !first) {
    bump();
    c = peek();
    if (c == ']') return fail_next(CommaThenEnd);
    if (c == END_OF_INPUT) return fail_next(JsonSyntax::EofWhileParsingValue);
  } else if (c == END_OF_INPUT) {
    return fail_next(JsonSyntax::EofWhileParsingList);
  } else if (!first) {
    return fail_next(JsonSyntax::ExpectedListCommaOrEnd);
  }
  more = true;
  return true;
}

bool Reader::next_element(bool first, bool& more) {
  return element_or_end<JsonSyntax::TrailingComma>(first, more);
}

bool Reader::close_fixed_array() {
  const int c = peek();
  if (c == ']') {
    bump();
    return true;
  }
  if (c == END_OF_INPUT) return fail_next(JsonSyntax::EofWhileParsingList);
  // Stepping over the comma puts the error on the extra element: after two elements of "[1,2,3]"
  // it is reported on the 3.
  if (c == ',') {
    bump();
    if (peek() == ']') return fail_next(JsonSyntax::TrailingComma);
  }
  return fail_next(JsonSyntax::TrailingCharacters);
}

bool Reader::finish_document() {
  return peek() == END_OF_INPUT || fail_next(JsonSyntax::TrailingCharacters);
}

bool Reader::skip_value() {
  // A call that failed halfway leaves its brackets behind, and they would be taken for open
  // containers of this value.
  open_.clear();
  for (;;) {
    // A value starts here.
    const int c = peek();
    bool more = false;
    switch (c) {
      case END_OF_INPUT: return fail_next(JsonSyntax::EofWhileParsingValue);
      case 'n': bump(); if (!read_literal_rest("ull")) return false; break;
      case 't': bump(); if (!read_literal_rest("rue")) return false; break;
      case 'f': bump(); if (!read_literal_rest("alse")) return false; break;
      case '"': bump(); if (!skip_string()) return false; break;
      case '[':
        bump();
        // An empty container closes here and is never pushed. Otherwise the bracket is pushed and
        // continue goes on to the first inner value, while break leads to the closing loop below.
        if (!next_element(true, more)) return false;
        if (more) {
          open_ += '[';
          continue;
        }
        break;
      case '{':
        bump();
        if (!next_member(true, more)) return false;
        if (more) {
          // The key and colon are consumed here, so that the next round starts on the member's
          // value, just as it does for an array element.
          if (!skip_string() || !read_colon()) return false;
          open_ += '{';
          continue;
        }
        break;
      default: {
        if (c != '-' && !is_digit(c)) return fail_next(JsonSyntax::ExpectedSomeValue);
        NumberText ignored;
        if (!scan_number(ignored)) return false;
      }
    }
    // A value ended: close what it ends, up to the next value to read.
    for (;;) {
      // In "[[1],2]" the 1 ends with two brackets open. The first ']' pops one, the comma then
      // sets more and leads back to read the 2, and the last ']' empties the stack, which ends the
      // value.
      if (open_.empty()) return true;
      // After a comma a key or a value must follow; a closing bracket there
      // is the missing key or value.
      if (open_.back() == '[') {
        if (!element_or_end<JsonSyntax::ExpectedSomeValue>(false, more)) return false;
      } else {
        if (!member_or_end<JsonSyntax::KeyMustBeAString>(false, more)) return false;
        if (more && (!skip_string() || !read_colon())) return false;
      }
      // The container stays on the stack while it has another member or element; only its closing
      // bracket leads to the pop.
      if (more) break;
      open_.pop_back();
    }
  }
}

// Never returns true: it reports either the mismatch or a syntax error met while reading the
// scalar. For a 5 where "a string" is expected, the message is "invalid type: integer `5`,
// expected a string", placed on the number's last character.
bool Reader::fail_invalid_type(std::string_view expected) {
  const int c = peek();
  std::string found;
  switch (c) {
    case END_OF_INPUT: return fail_next(JsonSyntax::EofWhileParsingValue);
    case 'n': bump(); if (!read_literal_rest("ull")) return false; found = FOUND_NULL; break;
    case 't': bump(); if (!read_literal_rest("rue")) return false; found = found_boolean(true); break;
    case 'f': bump(); if (!read_literal_rest("alse")) return false; found = found_boolean(false); break;
    case '"':
      bump();
      // read_string() appends, so text left from an earlier call has to go first.
      scratch_.clear();
      if (!read_string(scratch_)) return false;
      found = found_string(scratch_);
      break;
    case '[': found = FOUND_SEQUENCE; break;  // not entered: the error sits before it
    case '{': found = FOUND_MAP; break;
    default: {
      if (c != '-' && !is_digit(c)) return fail_next(JsonSyntax::ExpectedSomeValue);
      Number number;
      if (!read_number(number)) return false;
      found = describe(number);
    }
  }
  return fail_with(fill_template(INVALID_TYPE, {found, expected}));
}

}  // namespace quellan::json
