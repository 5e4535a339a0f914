// A stand-in launcher for the self-update tests, built in two roles:
//   old  records how it was started, then makes one update run with a
//        launcher directory (as for the default site) against the given
//        site, so that a different launcher published there replaces it;
//   new  the launcher the site publishes: it only records how it was started.
//
// Usage: self_update_helper_ROLE SITE DATA_DIR RECORD_DIR [MORE ARGS...]
// The record is the file RECORD_DIR/ROLE: every argument after the program
// name, each followed by a NUL byte, written atomically so that a test never
// reads half of it. When an update run of "old" returns (no self-update
// happened, or it failed), it prints the game's path and exits 0, or prints
// "failed: " and the error line and, as a player's one "Retry" would, makes
// a second run in the same process; after a second failure it exits 1.
//
// As a launcher built with release keys, "old" demands a signature by the
// key in HELPER_TRUSTED_KEY when that is set, and takes HELPER_LAUNCHER_FLOOR
// (seconds since 1970) as the time it was built.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "install/fetcher.hpp"
#include "install/install_dirs.hpp"
#include "install/release_trust.hpp"
#include "install/update_run.hpp"
#include "files/write_atomic.hpp"

namespace {

bool record_arguments(int argc, char** argv, const std::filesystem::path& record_dir) {
  std::string record;
  for (int i = 1; i < argc; ++i) {
    record += argv[i];
    record += '\0';
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(record.data());
  auto written = quellan::write_atomic(record_dir / HELPER_ROLE, {bytes, record.size()});
  if (!written) std::fprintf(stderr, "%s\n", quellan::render_error(written.error()).c_str());
  return written.ok();
}

// The trust of a launcher built with the release key the environment names.
std::optional<quellan::ReleaseTrust> trust_from_environment() {
  quellan::ReleaseTrust trust;
  if (const char* key_text = std::getenv("HELPER_TRUSTED_KEY")) {
    auto key = quellan::parse_public_key(key_text);
    if (!key) return std::nullopt;
    trust.keys.push_back(*key);
  }
  if (const char* floor = std::getenv("HELPER_LAUNCHER_FLOOR")) trust.launcher_floor = std::atoll(floor);
  return trust;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quellan;
  if (argc < 4) {
    std::fputs("usage: self_update_helper SITE DATA_DIR RECORD_DIR [ARGS...]\n", stderr);
    return 2;
  }
  const Site site = Site::from_text(argv[1]);
  const std::filesystem::path data = argv[2];
  if (!record_arguments(argc, argv, argv[3])) return 1;
  if (std::string_view(HELPER_ROLE) != "old") return 0;

  const auto trust = trust_from_environment();
  if (!trust) {
    std::fputs("HELPER_TRUSTED_KEY is not a public key\n", stderr);
    return 2;
  }
  const InstallDirs dirs{data / "game", data / "staging", data / "launcher", data};
  const Fetcher fetcher(site);
  const ProgressSink progress = [](std::uint64_t, std::uint64_t) {};
  for (int run = 1;; ++run) {
    auto game = perform_update(dirs, fetcher, progress, *trust);
    if (game) {
      std::printf("%s\n", game->c_str());
      return 0;
    }
    std::printf("failed: %s\n", render_error(game.error()).c_str());
    std::fflush(stdout);
    if (run == 2) return 1;
  }
}
