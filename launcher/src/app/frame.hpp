// The launcher window's per-frame function.
#pragma once

#include <memory>

#include "app/gui_context.hpp"
#include "app/launcher_app.hpp"
#include "app/view_model.hpp"

namespace quellan {

// Draws one frame of the window for `app`'s current status and runs the
// action of a button clicked in it (on_play / on_retry), after the status
// lock has been released. Returns the action it ran, or Action::None.
// Window thread, between ImGui::NewFrame and ImGui::Render.
Action draw_frame(LauncherApp& app, const std::shared_ptr<GuiContext>& gui);

}  // namespace quellan
