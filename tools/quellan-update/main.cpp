// quellan-update [--site URL] [--trusted-key KEY]... [--print-game-dir]: one
// update run without a window. It installs into the same place as the
// launcher but never replaces any executable: it only synchronises the game.
// Prints the game's path (exit 0) or the error line (exit 1). Progress goes
// to standard error, and after a run that downloaded anything one last line
// "downloaded N bytes of chunks" (uncompressed; what the installed files
// already held was cut out of them, not downloaded).
//
// Each --trusted-key (a public key as `quellan-site keygen` prints it) makes
// the run demand a valid, unexpired signature by one of the keys given on
// the site's manifest, as the launcher does for the default site with the
// build's release keys (which apply here too).
//
// With --print-game-dir it only prints the directory the site's game is
// installed in (the launcher's too) and touches neither the disk nor the
// site, so that scripts need not repeat how that directory is named.
//
// --help prints the usage and --version "quellan-update VERSION" on
// standard output (a build without release keys adds that it takes the
// default site's manifests unsigned), and both exit 0 without touching the
// disk or the site.
//
// A path is printed with its control characters written out, as error lines
// are: the site names the executable, and its text must not reach the
// terminal raw.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "files/open_file_limit.hpp"
#include "install/allocator.hpp"
#include "install/fetcher.hpp"
#include "install/install_dirs.hpp"
#include "install/process.hpp"
#include "install/release_trust.hpp"
#include "install/update_run.hpp"
#include "install/version_line.hpp"
#include "patch/src/escape_controls.hpp"
#include "patch/src/path_text.hpp"
#include "patch/src/signature/ed25519.hpp"
#include "patch/src/site.hpp"
#include "tool_console.hpp"
#include "progress_display.hpp"

namespace {

constexpr const char* USAGE =
    "usage: quellan-update [--site URL] [--trusted-key KEY]... [--print-game-dir]\n"
    "       quellan-update --help | --version\n";

// Standard output's fate decides the status of --help and --version.
int finish_stdout() { return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1; }

}  // namespace

int main() {
  using namespace quellan;
  limit_allocator_pools();
  raise_open_file_limit();
  const tools::Utf8Console console;
  // As the system holds them, in UTF-8: on Windows the C runtime's argv is
  // in the ANSI code page, which cannot spell every site address.
  const std::vector<std::string> args = process_arguments();
  Site site = Site::default_site();
  bool print_game_dir = false;
  std::vector<PublicKey> trusted_keys;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--site" && i + 1 < args.size()) {
      site = Site::from_text(args[++i]);
    } else if (arg == "--trusted-key" && i + 1 < args.size()) {
      auto key = parse_public_key(args[++i]);
      if (!key) {
        std::fprintf(stderr, "--trusted-key: %s\n", render_error(key.error()).c_str());
        return 2;
      }
      trusted_keys.push_back(*key);
    } else if (arg == "--help") {
      std::fputs(USAGE, stdout);
      return finish_stdout();
    } else if (arg == "--version") {
      std::printf("%s\n", build_version_line("quellan-update").c_str());
      return finish_stdout();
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
    std::printf("%s\n", escape_controls(path_text(dirs->game)).c_str());
    return 0;
  }
  dirs->launcher.reset();  // this tool never replaces an executable
  auto trust = release_trust(site);
  if (!trust) {
    std::fprintf(stderr, "%s\n", render_error(trust.error()).c_str());
    return 1;
  }
  trust->keys.insert(trust->keys.end(), trusted_keys.begin(), trusted_keys.end());

  update_tool::ProgressDisplay display(stderr, tools::stderr_is_terminal());
  const ProgressSink progress = [&display](std::uint64_t done, std::uint64_t total) {
    display.report(done, total);
  };
  const Fetcher fetcher(site);
  auto game = perform_update(*dirs, fetcher, progress, *trust);
  display.finish();
  if (!game) {
    std::fprintf(stderr, "%s\n", render_error(game.error()).c_str());
    return 1;
  }
  if (const std::uint64_t bytes = display.downloaded(); bytes > 0) {
    std::fprintf(stderr, "downloaded %llu bytes of chunks\n", static_cast<unsigned long long>(bytes));
  }
  std::printf("%s\n", escape_controls(path_text(*game)).c_str());
  return 0;
}
