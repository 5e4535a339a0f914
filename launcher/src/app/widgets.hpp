// Widgets Dear ImGui 1.86 lacks, for a top-down column whose widgets are
// centred horizontally in the current window's content region. Window thread,
// inside a frame only.
#pragma once

#include <imgui.h>

#include <string_view>

namespace quellan {

// Vertical space of `height` pixels (the usual item spacing follows it).
void vertical_space(float height);

// One line of text, centred.
void centred_label(std::string_view text);

// Text broken into lines that fit the column's width at its natural seams
// (see break_lines), each line centred, in `colour`.
void centred_wrapped_label(std::string_view text, const ImVec4& colour);

// A button filling a box of exactly `size` pixels, centred; a zero component
// means the label's natural size. Returns true in the frame it was clicked.
[[nodiscard]] bool centred_button(const char* label, ImVec2 size = ImVec2(0.0f, 0.0f));

// A rotating arc as tall as an interactive widget, centred.
void spinner();

// A progress bar as wide as the column with its default height, showing
// `label` instead of ImGui's own (rounded) percentage.
void progress_bar(float fraction, const char* label);

}  // namespace quellan
