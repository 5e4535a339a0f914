// Draws a View as the whole content of the launcher window. Only calls
// Dear ImGui; acting on the clicked button is the caller's business.
#pragma once

#include "app/view_model.hpp"

namespace quellan {

// Layout in logical points; multiplied by the window's content scale.
inline constexpr float PANEL_MARGIN = 8.0f;
inline constexpr float SECTION_SPACE = 24.0f;
inline constexpr float PLAY_WIDTH = 160.0f;
inline constexpr float PLAY_HEIGHT = 40.0f;

// Draws, inside the current ImGui frame, a panel over the whole main viewport
// with the product name and `view`, scaled by `scale` pixels per point.
// Returns the action of the button clicked in this frame, or Action::None.
[[nodiscard]] Action draw_view(const View& view, float scale);

}  // namespace quellan
