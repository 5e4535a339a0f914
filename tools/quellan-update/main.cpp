// quellan-update [--site URL]: one update run without a window. It installs
// into the same place as the launcher but never replaces any executable: it
// only synchronises the game. Prints the game's path (exit 0) or the error
// line (exit 1).
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "install/allocator.hpp"
#include "install/fetcher.hpp"
#include "install/install_dirs.hpp"
#include "install/update_run.hpp"
#include "progress_display.hpp"
#include "quellan/build_settings.hpp"

namespace {

constexpr const char* USAGE = "usage: quellan-update [--site URL]\n";

std::string without_trailing_slashes(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return std::string(url);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quellan;
  limit_allocator_pools();
  std::string site(DEFAULT_SITE);
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--site" && i + 1 < argc) {
      site = without_trailing_slashes(argv[++i]);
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
  std::printf("%s\n", game->c_str());
  return 0;
}
