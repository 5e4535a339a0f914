// What the window's two buttons do. Both run on the window thread, inside
// draw_frame, after the status lock has been released.
#pragma once

#include <filesystem>
#include <memory>

#include "app/gui_context.hpp"
#include "app/launcher_app.hpp"

namespace quellan {

// "Play": starts the game at `game_exe` and closes the window; a failed start
// becomes a Failed status.
void on_play(LauncherApp& app, const std::filesystem::path& game_exe,
             const std::shared_ptr<GuiContext>& gui);

// "Retry": starts a new update run.
void on_retry(LauncherApp& app, const std::shared_ptr<GuiContext>& gui);

}  // namespace quellan
