#include "app/game_launch.hpp"

#include "install/install_dirs.hpp"
#include "install/process.hpp"
#include "quellan/build_settings.hpp"

namespace quellan {

std::optional<std::string> issuer_url(std::string_view site) {
  if (site == DEFAULT_SITE) return std::nullopt;
  if (!site.starts_with("https://")) return std::nullopt;
  return "https://auth." + std::string(site_host(site)) + "/realms/quellan";
}

std::vector<std::string> game_arguments(std::string_view site) {
  std::vector<std::string> args{"--", "--worlds", std::string(site) + "/worlds"};
  if (auto issuer = issuer_url(site)) {
    args.emplace_back("--issuer");
    args.push_back(std::move(*issuer));
  }
  return args;
}

Result<void> launch_game(std::string_view site, const std::filesystem::path& game_exe) {
  return start_process(game_exe, game_arguments(site), game_exe.parent_path());
}

}  // namespace quellan
