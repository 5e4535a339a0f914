#include "app/line_breaks.hpp"

#include <cstddef>

namespace quellan {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool starts_character(char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }

// Where a line ends and the next begins.
struct Break {
  std::size_t end = 0;
  std::size_t next = 0;
};

// The longest start of `text` (at least one character) that ends on a
// character boundary and fits `width`.
std::size_t fitting_length(std::string_view text, float width, const MeasureText& measure) {
  std::vector<std::size_t> ends;  // the character boundaries after the first character
  for (std::size_t i = 1; i <= text.size(); ++i) {
    if (i == text.size() || starts_character(text[i])) ends.push_back(i);
  }
  // Widths grow with the length: the last fitting boundary by bisection.
  std::size_t low = 0;  // ends[low - 1] fits (the first character is taken regardless)
  std::size_t high = ends.size();
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    if (measure(text.substr(0, ends[mid])) <= width) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return ends[low == 0 ? 0 : low - 1];
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && is_blank(text[at])) ++at;
  return at;
}

// The line break in `text` (one paragraph, wider than the column) for a
// first line of at most `fit` bytes: the last seam of the most preferred kind
// that lies within it.
Break choose_break(std::string_view text, std::size_t fit) {
  // After ": ", the colon on this line.
  for (std::size_t i = fit; i-- > 0;) {
    if (text[i] == ':' && i + 1 < text.size() && text[i + 1] == ' ') return {i + 1, skip_blanks(text, i + 1)};
  }
  // The word the column ends in starts after the last blank of the line; a
  // line that ends just before a blank ends with a whole word.
  std::size_t word = fit;
  if (!is_blank(text[fit])) {
    while (word > 0 && !is_blank(text[word - 1])) --word;
    // After a "/" inside that word that ends a run of them.
    for (std::size_t i = fit; i-- > word + 1;) {
      if (text[i] == '/' && text[i + 1] != '/') return {i + 1, i + 1};
    }
  }
  // At the blanks before that word: the line ends before the run of blanks.
  std::size_t end = word;
  while (end > 0 && is_blank(text[end - 1])) --end;
  if (end > 0) return {end, skip_blanks(text, end)};
  return {fit, fit};
}

void break_paragraph(std::string_view text, float width, const MeasureText& measure,
                     std::vector<std::string_view>& lines) {
  while (true) {
    if (text.empty() || measure(text) <= width) {
      lines.push_back(text);
      return;
    }
    const Break at = choose_break(text, fitting_length(text, width, measure));
    lines.push_back(text.substr(0, at.end));
    text.remove_prefix(at.next);
    if (text.empty()) return;  // only blanks were left
  }
}

}  // namespace

std::vector<std::string_view> break_lines(std::string_view text, float width, const MeasureText& measure) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    break_paragraph(text.substr(0, newline), width, measure, lines);
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  return lines;
}

}  // namespace quellan
