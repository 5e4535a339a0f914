// escape_controls: what a text from outside looks like once it is in a message.
#include "patch/src/escape_controls.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quellan {
namespace {

using namespace std::string_literals;

struct EscapeCase {
  std::string raw;
  std::string shown;
};

TEST(EscapeControls, WritesOutControlsAndBrokenUtf8AndKeepsTheRest) {
  const EscapeCase cases[] = {
      // Kept as they are.
      {"", ""},
      {"bin/game data.pak ~!", "bin/game data.pak ~!"},
      {"C:\\Games\\quellan\\bin", "C:\\Games\\quellan\\bin"},
      {"Grüße, Ωmega, 游戏, 🎮", "Grüße, Ωmega, 游戏, 🎮"},
      {"Checking for updates…", "Checking for updates…"},
      {"No such file or directory (os error 2)", "No such file or directory (os error 2)"},
      {"\xc2\xa0 (no-break space, just past C1)", "\xc2\xa0 (no-break space, just past C1)"},
      // C0 controls, NUL and DEL.
      {"a\0b"s, "a\\0b"},
      {"\t\n\r", "\\t\\n\\r"},
      {"\x1b[2J\x1b]0;title\x07", "\\u{1b}[2J\\u{1b}]0;title\\u{7}"},
      {"\x01\x1f\x7f", "\\u{1}\\u{1f}\\u{7f}"},
      // C1 controls as UTF-8 (U+0080, U+009B the one-byte CSI, U+009F).
      {"\xc2\x80|\xc2\x9b" "31m|\xc2\x9f", "\\u{80}|\\u{9b}31m|\\u{9f}"},
      // Bytes that are no part of well-formed UTF-8.
      {"\xff\xfe", "\\xff\\xfe"},
      {"stray \x80 byte", "stray \\x80 byte"},
      {"cut \xe2\x80", "cut \\xe2\\x80"},
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"past U+10FFFF \xf4\x90\x80\x80", "past U+10FFFF \\xf4\\x90\\x80\\x80"},
      {"\x9b" "31m", "\\x9b31m"},  // a lone C1 byte is no UTF-8 either
  };
  for (const EscapeCase& row : cases) {
    SCOPED_TRACE(row.shown);
    EXPECT_EQ(escape_controls(row.raw), row.shown);
    // Already written out: a second pass changes nothing.
    EXPECT_EQ(escape_controls(row.shown), row.shown);
  }
}

}  // namespace
}  // namespace quellan
