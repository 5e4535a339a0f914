// quellan-torture-launcher --site URL: an update run as the launcher makes it
// for the default site, for any site: with a launcher work directory (beside
// the site's game directory), so a launcher that differs from the manifest's
// is replaced and restarted. Prints the game's path (exit 0) or the error
// line (exit 1).
#include <cstdio>
#include <string_view>

#include "install/fetcher.hpp"
#include "install/install_dirs.hpp"
#include "install/update_run.hpp"
#include "patch/src/site.hpp"

int main(int argc, char** argv) {
  using namespace quellan;
  if (argc != 3 || std::string_view(argv[1]) != "--site") {
    std::fputs("usage: quellan-torture-launcher --site URL\n", stderr);
    return 2;
  }
  const Site site = Site::from_text(argv[2]);
  auto dirs = install_dirs(site);
  if (!dirs) {
    std::fprintf(stderr, "%s\n", render_error(dirs.error()).c_str());
    return 1;
  }
  dirs->launcher = dirs->game.parent_path() / "launcher";
  const Fetcher fetcher(site);
  auto game = perform_update(*dirs, fetcher, [](std::uint64_t, std::uint64_t) {}, ReleaseTrust::none());
  if (!game) {
    std::fprintf(stderr, "%s\n", render_error(game.error()).c_str());
    return 1;
  }
  std::printf("%s\n", game->c_str());
  return 0;
}
