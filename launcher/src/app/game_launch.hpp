// Starting the installed game with the site's addresses on its command line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "patch/src/error.hpp"
#include "patch/src/site.hpp"

namespace quellan {

// The game's identity-provider address for `site`: none for the default site
// or for anything not starting with "https://" exactly, else
// "https://auth.{host and path}/realms/quellan".
[[nodiscard]] std::optional<std::string> issuer_url(const Site& site);

// The game's arguments: "--", "--worlds", "{site}/worlds", then "--issuer" and
// the issuer URL when there is one.
[[nodiscard]] std::vector<std::string> game_arguments(const Site& site);

// Starts the game at `game_exe` in its own directory with game_arguments(site),
// inheriting environment and standard handles, without waiting for it. A
// failed start is the system's error.
[[nodiscard]] Result<void> launch_game(const Site& site, const std::filesystem::path& game_exe);

}  // namespace quellan
