#include "app/launcher_app.hpp"

#include <utility>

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

LauncherApp create_launcher_app(std::string site, const std::shared_ptr<GuiContext>& gui) {
  LauncherApp app{std::move(site), std::make_shared<SharedStatus>(Checking{})};
  // The first update run starts here, once the update worker exists:
  // start_update(app, gui). Until then the window stays at "Checking for updates…".
  (void)gui;
  return app;
}

}  // namespace quellan
