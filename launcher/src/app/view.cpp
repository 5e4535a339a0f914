/*
 * Draws one frame of the launcher from a View: a borderless panel over the whole viewport holding
 * the heading, the status with its indicator, and at most one button. Nothing is kept between
 * frames, and a click is only returned to the caller.
 */
#include "app/view.hpp"

#include <imgui.h>

#include "app/fonts.hpp"
#include "app/widgets.hpp"

namespace quellan {
namespace {

// The theme's error foreground: a red that stays readable on the dark panel.
const ImVec4 ERROR_COLOUR(1.0f, 0.35f, 0.35f, 1.0f);

constexpr ImGuiWindowFlags PANEL_FLAGS =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
    ImGuiWindowFlags_NoScrollWithMouse;

void draw_status(const View& view) {
  // Only error text is wrapped, since a rendered error can be wider than the panel; the other
  // texts are drawn as a single line.
  if (view.error_colour) {
    centred_wrapped_label(view.status_text, ERROR_COLOUR);
  } else {
    centred_label(view.status_text);
  }
  switch (view.indicator) {
    case Indicator::Spinner: spinner(); break;
    case Indicator::ProgressBar: progress_bar(view.fraction, view.percent_label.c_str()); break;
    case Indicator::None: break;
  }
}

Action draw_button(Action button, float scale) {
  switch (button) {
    case Action::Play:
      // The size is given in points and ImGui works in pixels: at scale 1.5 the 160 x 40 button
      // becomes 240 x 60.
      return centred_button("Play", ImVec2(PLAY_WIDTH * scale, PLAY_HEIGHT * scale))
                 ? Action::Play
                 : Action::None;
    case Action::Retry:
      return centred_button("Retry") ? Action::Retry : Action::None;
    case Action::None: break;
  }
  return Action::None;
}

}  // namespace

Action draw_view(const View& view, float scale) {
  const ImGuiViewport& viewport = *ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport.WorkPos);
  ImGui::SetNextWindowSize(viewport.WorkSize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(PANEL_MARGIN * scale, PANEL_MARGIN * scale));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("##panel", nullptr, PANEL_FLAGS);
  // Begin has already read the three window variables, so they are popped here and must match the
  // three pushes above.
  ImGui::PopStyleVar(3);

  vertical_space(SECTION_SPACE * scale);
  ImGui::PushFont(heading_font());
  centred_label(PRODUCT_NAME);
  ImGui::PopFont();
  vertical_space(SECTION_SPACE * scale);

  draw_status(view);
  const Action clicked = draw_button(view.button, scale);

  ImGui::End();
  return clicked;
}

}  // namespace quellan
