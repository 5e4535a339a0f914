#include "app/game_launch.hpp"

#include "files/open_file_limit.hpp"
#include "install/process.hpp"

namespace quellan {

std::optional<std::string> issuer_url(const Site& site) {
  if (site.is_default()) return std::nullopt;
  if (!site.url().starts_with("https://")) return std::nullopt;
  return "https://auth." + std::string(site.host()) + "/realms/quellan";
}

std::vector<std::string> game_arguments(const Site& site) {
  std::vector<std::string> args{"--", "--worlds", site.url() + "/worlds"};
  if (auto issuer = issuer_url(site)) {
    args.emplace_back("--issuer");
    args.push_back(std::move(*issuer));
  }
  return args;
}

Result<void> launch_game(const Site& site, const std::filesystem::path& game_exe) {
  // The game gets the limit the launcher was started with, not the one its
  // updates run under.
  restore_open_file_limit();
  return start_process(game_exe, game_arguments(site), game_exe.parent_path());
}

}  // namespace quellan
