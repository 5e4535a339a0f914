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
//   2. at a run of blanks between words;
//   3. after a "/" that is not followed by another one (inside a URL or a
//      path; "http://" stays whole);
//   4. at the last UTF-8 character boundary that fits, never inside a
//      multi-byte character; a character wider than the column on its own
//      still makes a line.
// The blanks at a break belong to neither line. Every line holds at least one
// character, so any width, even zero, gives a finite list; an empty text
// gives none.
[[nodiscard]] std::vector<std::string_view> break_lines(std::string_view text, float width,
                                                        const MeasureText& measure);

}  // namespace quellan
