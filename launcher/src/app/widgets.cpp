/*
 * Lays out widgets by measuring each one, moving the cursor so that it sits centred, and then
 * submitting it. The measured width must therefore match what ImGui goes on to draw.
 */
#include "app/widgets.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "app/line_breaks.hpp"

namespace quellan {
namespace {

// Moves the cursor so that an item `width` wide is centred in the column.
void centre_next(float width) {
  const float avail = ImGui::GetContentRegionAvail().x;
  // In a 400 pixel column, an item 160 wide moves right by 120. An item as wide as the column or
  // wider stays at the left edge rather than starting outside it.
  if (width < avail) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - width) * 0.5f);
}

}  // namespace

void vertical_space(float height) { ImGui::Dummy(ImVec2(0.0f, height)); }

void centred_label(std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // Both ends are passed because a string_view need not end in a null byte.
  centre_next(ImGui::CalcTextSize(begin, end).x);
  ImGui::TextUnformatted(begin, end);
}

void centred_wrapped_label(std::string_view text, const ImVec4& colour) {
  const MeasureText measure = [](std::string_view piece) {
    return ImGui::CalcTextSize(piece.data(), piece.data() + piece.size()).x;
  };
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  for (const std::string_view line : break_lines(text, ImGui::GetContentRegionAvail().x, measure)) {
    centred_label(line);
  }
  ImGui::PopStyleColor();
}

bool centred_button(const char* label, ImVec2 size) {
  // The last argument leaves out anything after "##" in the label, as the button itself does.
  const ImVec2 natural = ImGui::CalcTextSize(label, nullptr, true);
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  const float width = size.x > 0.0f ? size.x : natural.x + padding.x * 2.0f;
  centre_next(width);
  return ImGui::Button(label, size);
}

void spinner() {
  const float diameter = ImGui::GetFrameHeight();
  centre_next(diameter);
  const ImVec2 corner = ImGui::GetCursorScreenPos();
  // Drawing through the draw list does not move the cursor, so this reserves the box; its corner
  // has to be read first.
  ImGui::Dummy(ImVec2(diameter, diameter));

  const float radius = diameter * 0.5f;
  const ImVec2 centre(corner.x + radius, corner.y + radius);
  const float thickness = std::max(2.0f, diameter / 8.0f);
  constexpr float PI = std::numbers::pi_v<float>;
  // One turn per second, the arc three quarters of a circle.
  const float start = static_cast<float>(std::fmod(ImGui::GetTime(), 1.0)) * 2.0f * PI;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The stroke is centred on its path, so half its thickness is taken off to stay in the box: a
  // diameter of 24 gives thickness 3 and radius 10.5.
  draw->PathArcTo(centre, radius - thickness * 0.5f, start, start + 1.5f * PI, 32);
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, thickness);
}

void progress_bar(float fraction, const char* label) {
  // A tiny negative width makes ImGui stretch the bar to the right edge, while zero would choose
  // its default width.
  ImGui::ProgressBar(fraction, ImVec2(-FLT_MIN, 0.0f), label);
}

}  // namespace quellan
