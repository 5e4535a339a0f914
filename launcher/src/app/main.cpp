// The launcher's process entry: the site from the command line, then the
// window until it closes; or, with --version, only the version line (which
// marks a build without release keys) on standard output.
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/frame.hpp"
#include "app/launcher_app.hpp"
#include "app/startup_failure.hpp"
#include "app/update_worker.hpp"
#include "app/window_shell.hpp"
#include "files/open_file_limit.hpp"
#include "install/allocator.hpp"
#include "install/process.hpp"
#include "install/version_line.hpp"

int main() {
  using namespace quellan;
  limit_allocator_pools();
  raise_open_file_limit();
  // As the system holds them, in UTF-8: on Windows the C runtime's argv is
  // in the ANSI code page, which cannot spell every site address.
  const std::vector<std::string> args = process_arguments();
  if (version_asked(args)) {
    std::printf("%s\n", build_version_line("quellan-launcher").c_str());
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
  }
  const Site site = site_from_args(args);

  const Result<void> shown = run_window_shell(
      launcher_window_options(), [site](const std::shared_ptr<GuiContext>& gui) -> FrameFunction {
        return [app = create_launcher_app(site, gui)](const std::shared_ptr<GuiContext>& frame_gui) mutable {
          draw_frame(app, frame_gui);
        };
      });
  if (!shown) {
    report_startup_failure(shown.error());
    return 1;
  }
  if (update_run_in_progress()) {
    // The player closed the window during a run, which is abandoned where it
    // stands: end now rather than run exit-time clean-up under its threads.
    std::fflush(nullptr);
    end_process(0);
  }
  return 0;
}
