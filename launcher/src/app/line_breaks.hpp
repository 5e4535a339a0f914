// Where a text too wide for its column is broken into lines. Pure: the width
// of a piece of text comes from the caller (the font in the window, a fixed
// width per character in tests).
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace quellan {

// The width of a piece of text, in the same unit as the column's width. It
// must not shrink when the piece grows.
using MeasureText = std::function<float(std::string_view)>;

// The lines `text` is drawn in at `width`, as pieces of `text`. A "\n" always
// ends a line and belongs to none (a final one adds no empty line). A line
// that does not fit whole is ended at the last seam that fits, the kinds
// tried in this order:
//   1. after ": " (the joints of an error chain), the ":" kept;
//   2. after a "/" inside the word the column ends in (a URL or a path),
//      not that word's first character nor followed by another "/"
//      ("http://" stays whole), so a URL fills its line instead of moving
//      whole to the next one;
//   3. at the run of blanks before that word;
//   4. at the last UTF-8 character boundary that fits, never inside a
//      multi-byte character; a character wider than the column on its own
//      still makes a line.
// The blanks at a break belong to neither line. Every line holds at least one
// character, so any width, even zero, gives a finite list; an empty text
// gives none.
[[nodiscard]] std::vector<std::string_view> break_lines(std::string_view text, float width,
                                                        const MeasureText& measure);

}  // namespace quellan
