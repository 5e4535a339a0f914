// quellan-preview: opens the launcher's window showing the status named on the
// command line, so every view can be looked at and screenshot without a site.
//   quellan-preview checking
//   quellan-preview downloading DONE TOTAL
//   quellan-preview up-to-date [GAME_EXE]
//   quellan-preview failed MESSAGE
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/frame.hpp"
#include "app/launcher_app.hpp"
#include "app/window_shell.hpp"

namespace {

using namespace quellan;

std::optional<std::uint64_t> parse_count(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<Status> status_from_args(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const std::string& view = args[0];
  if (view == "checking" && args.size() == 1) return Checking{};
  if (view == "downloading" && args.size() == 3) {
    const auto done = parse_count(args[1]);
    const auto total = parse_count(args[2]);
    if (done && total) return Downloading{*done, *total};
  }
  if (view == "up-to-date" && args.size() <= 2) {
    return UpToDate{args.size() == 2 ? args[1] : "/opt/quellan/quellan"};
  }
  if (view == "failed" && args.size() == 2) return Failed{args[1]};
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::optional<Status> status = status_from_args(args);
  if (!status) {
    std::fprintf(stderr,
                 "usage: quellan-preview checking | downloading DONE TOTAL | "
                 "up-to-date [GAME_EXE] | failed MESSAGE\n");
    return 2;
  }
  const Result<void> shown = run_window_shell(
      launcher_window_options(), [&status](const std::shared_ptr<GuiContext>&) -> FrameFunction {
        LauncherApp app{Site::default_site(), std::make_shared<SharedStatus>(*status)};
        return [app](const std::shared_ptr<GuiContext>& gui) mutable { draw_frame(app, gui); };
      });
  if (!shown) {
    std::fprintf(stderr, "Error: %s\n", render_error(shown.error()).c_str());
    return 1;
  }
  return 0;
}
