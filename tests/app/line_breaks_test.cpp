/*
 * Checks how break_lines splits text for a given width, with the measuring function passed in so
 * that no font is needed. A table pairs each text and width with the lines expected, which fixes
 * both the preference among seams and what is dropped at a break. A second test compares addresses
 * instead of contents, because the lines are views into the caller's string, which has to outlive
 * them.
 */
#include "app/line_breaks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellan {
namespace {

// One unit per UTF-8 character, as a fixed-width font draws them.
float characters(std::string_view text) {
  float width = 0.0f;
  // UTF-8 continuation bytes have the form 10xxxxxx and add nothing, so only the byte that starts
  // a character counts: "\xc3\xbc" is two bytes but one unit.
  for (const char c : text) width += (static_cast<unsigned char>(c) & 0xc0) != 0x80 ? 1.0f : 0.0f;
  return width;
}

// One unit per byte: a multi-byte character is wider than one column, so a
// break by width alone would land inside it.
float bytes(std::string_view text) { return static_cast<float>(text.size()); }

struct BreakCase {
  const char* shape;
  std::string text;
  float width;
  std::vector<std::string> lines;
  // Rows that name no measure count characters; the two that pass `bytes` make one character wider
  // than one unit.
  float (*measure)(std::string_view) = characters;
};

TEST(BreakLines, BreaksOnlyAtTheMostPreferredSeamThatFits) {
  const BreakCase rows[] = {
      {"fits on one line", "connection refused (os error 111)", 40.0f, {"connection refused (os error 111)"}},
      {"exactly the width", "abc def", 7.0f, {"abc def"}},
      {"one character too wide", "abc defg", 7.0f, {"abc", "defg"}},
      {"long URL: the host stays whole, breaks after \": \", then a slash of the URL",
       "fetching http://127.0.0.1:32987/download/linux/chunks/ab12: http status: 404",
       34.0f,
       {"fetching http://127.0.0.1:32987/", "download/linux/chunks/ab12:", "http status: 404"}},
      {"long OS message",
       "writing /home/player/.local/share/quellan/game/data/a.pak: No space left on device (os error 28)",
       32.0f,
       {"writing /home/player/.local/", "share/quellan/game/data/a.pak:", "No space left on device (os",
        "error 28)"}},
      {"\": \" before a later blank", "reading the manifest: bad value here", 30.0f,
       {"reading the manifest:", "bad value here"}},
      {"a slash of an earlier word is no seam", "see a/b then more", 12.0f, {"see a/b then", "more"}},
      {"the path's first slash is no seam", "see /srv/data/x", 12.0f, {"see /srv/", "data/x"}},
      {"a path without an inner slash that fits is broken by characters", "see /srvdata/x", 6.0f,
       {"see", "/srvda", "ta/x"}},
      {"\"//\" is no seam, its end is", "http://a.example/b", 10.0f, {"http://", "a.example/", "b"}},
      {"a colon without a blank is no seam", "host:8080 refused", 12.0f, {"host:8080", "refused"}},
      {"a run of blanks belongs to neither line", "alpha   beta", 7.0f, {"alpha", "beta"}},
      {"blanks at the end are dropped at a break", "alpha   ", 5.0f, {"alpha"}},
      {"a word longer than the column, by characters", "abcdefgh", 3.0f, {"abc", "def", "gh"}},
      {"a word of multi-byte characters", "\xc3\xbc" "n" "\xc3\xaf" "c" "\xc3\xb6" "d" "\xc3\xa9", 3.0f,
       {"\xc3\xbc" "n" "\xc3\xaf", "c" "\xc3\xb6" "d", "\xc3\xa9"}},
      {"never inside a character that is wider than one unit", "a\xc3\xbc" "b", 2.0f,
       {"a", "\xc3\xbc", "b"}, bytes},
      {"a character wider than the column stands alone", "a\xc3\xbc", 1.0f, {"a", "\xc3\xbc"}, bytes},
      {"zero width: one character a line", "ab c", 0.0f, {"a", "b", "c"}},
      {"explicit line breaks", "first line\nsecond: line", 40.0f, {"first line", "second: line"}},
      {"an empty line between two", "a\n\nb", 40.0f, {"a", "", "b"}},
      {"a final line break adds no line", "a\n", 40.0f, {"a"}},
      {"each paragraph broken on its own", "one two\nthree four", 9.0f, {"one two", "three", "four"}},
      {"empty text", "", 40.0f, {}},
  };
  for (const BreakCase& row : rows) {
    SCOPED_TRACE(row.shape);
    const std::vector<std::string_view> lines = break_lines(row.text, row.width, row.measure);
    // The views are copied into strings so that a mismatch is compared and printed by content.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), row.lines);
  }
}

// Each line is a piece of the text itself, in order: the caller draws them
// without copying.
TEST(BreakLines, LinesArePiecesOfTheTextInOrder) {
  const std::string text = "fetching http://127.0.0.1:32987/download/x: http status: 404\nsecond";
  const char* previous_end = text.data();
  for (const std::string_view line : break_lines(text, 12.0f, characters)) {
    // Lines may leave a gap between them, since blanks and line breaks at a break belong to no
    // line, but they may not overlap or go backwards. A view into a temporary copy would break the
    // bounds checked here.
    EXPECT_GE(line.data(), previous_end);
    EXPECT_LE(line.data() + line.size(), text.data() + text.size());
    previous_end = line.data() + line.size();
  }
}

}  // namespace
}  // namespace quellan
