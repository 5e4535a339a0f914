#include "app/actions.hpp"

#include "app/game_launch.hpp"

namespace quellan {

void on_play(LauncherApp& app, const std::filesystem::path& game_exe,
             const std::shared_ptr<GuiContext>& gui) {
  auto started = launch_game(app.site, game_exe);
  if (started) {
    gui->request_close();  // the game runs on its own; the launcher is done
    return;
  }
  // Shown from the next frame on, with "Retry".
  app.status->replace(Failed{"starting the game: " + render_error(started.error())});
}

void on_retry(LauncherApp& app, const std::shared_ptr<GuiContext>& gui) { start_update(app, gui); }

}  // namespace quellan
