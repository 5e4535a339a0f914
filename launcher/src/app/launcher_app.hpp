// The application object: the site the launcher serves and the status its
// window shows, plus the window it opens.
#pragma once

#include <memory>

#include "app/gui_context.hpp"
#include "app/status.hpp"
#include "app/window_shell.hpp"
#include "patch/src/site.hpp"

namespace quellan {

struct LauncherApp {
  Site site;                             // fixed at start
  std::shared_ptr<SharedStatus> status;  // shared with every update run
};

// The launcher's one window: "Quellan", 420 x 240 points, not resizable.
[[nodiscard]] WindowOptions launcher_window_options();

// The creation step of the window: the application object for `site`, its
// status Checking. Runs on the window thread once the window exists; `gui` is
// the handle update runs use to ask for repaints. Never fails.
[[nodiscard]] LauncherApp create_launcher_app(Site site,
                                              const std::shared_ptr<GuiContext>& gui);

// Window thread: shows Checking and starts a new update run for the app's
// site, reporting into its status. The creation step starts the first run;
// "Retry" starts each later one.
void start_update(LauncherApp& app, const std::shared_ptr<GuiContext>& gui);

}  // namespace quellan
