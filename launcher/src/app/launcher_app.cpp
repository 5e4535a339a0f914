/*
 * Sets up what the window needs: its fixed options and the application object with its first
 * update run. Each later run reports into the same status cell, so the window never has to switch
 * to another one.
 */
#include "app/launcher_app.hpp"

#include <utility>

#include "app/update_worker.hpp"
#include "app/view_model.hpp"

namespace quellan {

WindowOptions launcher_window_options() {
  WindowOptions options;
  options.title = PRODUCT_NAME;
  options.width = 420.0f;
  options.height = 240.0f;
  options.resizable = false;
  return options;
}

LauncherApp create_launcher_app(Site site, const std::shared_ptr<GuiContext>& gui) {
  LauncherApp app{std::move(site), std::make_shared<SharedStatus>(Checking{})};
  start_update(app, gui);  // the window's first run
  return app;
}

void start_update(LauncherApp& app, const std::shared_ptr<GuiContext>& gui) {
  start_update_run(app.site, app.status, gui);
}

}  // namespace quellan
