// quellan-update [--site URL] [--print-game-dir]: one update run without a
// window. It installs into the same place as the launcher but never replaces
// any executable: it only synchronises the game. Prints the game's path
// (exit 0) or the error line (exit 1).
//
// With --print-game-dir it only prints the directory the site's game is
// installed in (the launcher's too) and touches neither the disk nor the
// site, so that scripts need not repeat how that directory is named.
//
// A path is printed with its control characters written out, as error lines
// are: the site names the executable, and its text must not reach the
// terminal raw.
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "install/allocator.hpp"
#include "install/fetcher.hpp"
#include "install/install_dirs.hpp"
#include "install/update_run.hpp"
#include "patch/src/escape_controls.hpp"
#include "patch/src/site.hpp"
#include "progress_display.hpp"

namespace {

constexpr const char* USAGE = "usage: quellan-update [--site URL] [--print-game-dir]\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace quellan;
  limit_allocator_pools();
  Site site = Site::default_site();
  bool print_game_dir = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--site" && i + 1 < argc) {
      site = Site::from_text(argv[++i]);
    } else if (arg == "--print-game-dir") {
      print_game_dir = true;
    } else {
      std::fputs(USAGE, stderr);
      return 2;
    }
  }

  auto dirs = install_dirs(site);
  if (!dirs) {
    std::fprintf(stderr, "%s\n", render_error(dirs.error()).c_str());
    return 1;
  }
  if (print_game_dir) {
    std::printf("%s\n", escape_controls(dirs->game.string()).c_str());
    return 0;
  }
  dirs->launcher.reset();  // this tool never replaces an executable

  update_tool::ProgressDisplay display(stderr, ::isatty(STDERR_FILENO) == 1);
  const ProgressSink progress = [&display](std::uint64_t done, std::uint64_t total) {
    display.report(done, total);
  };
  const Fetcher fetcher(site);
  auto game = perform_update(*dirs, fetcher, progress);
  display.finish();
  if (!game) {
    std::fprintf(stderr, "%s\n", render_error(game.error()).c_str());
    return 1;
  }
  std::printf("%s\n", escape_controls(game->string()).c_str());
  return 0;
}
