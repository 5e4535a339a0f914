#include "app/actions.hpp"

namespace quellan {

// PLACEHOLDER: waits for game launch (launch_game, then gui->request_close()
// or a Failed "starting the game: {}" status).
void on_play(LauncherApp& app, const std::filesystem::path& game_exe,
             const std::shared_ptr<GuiContext>& gui) {
  (void)app;
  (void)game_exe;
  (void)gui;
}

// PLACEHOLDER: waits for the update worker (start_update(app, gui)).
void on_retry(LauncherApp& app, const std::shared_ptr<GuiContext>& gui) {
  (void)app;
  (void)gui;
}

}  // namespace quellan
