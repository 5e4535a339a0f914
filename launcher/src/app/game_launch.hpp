// Starting the installed game with the site's addresses on its command line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patch/src/error.hpp"

namespace quellan {

// The game's identity-provider address for `site`: none for the default site
// or for anything not starting with "https://" exactly, else
// "https://auth.{host and path}/realms/quellan".
[[nodiscard]] std::optional<std::string> issuer_url(std::string_view site);

// The game's arguments: "--", "--worlds", "{site}/worlds", then "--issuer" and
// the issuer URL when there is one.
[[nodiscard]] std::vector<std::string> game_arguments(std::string_view site);

// Starts the game at `game_exe` in its own directory with game_arguments(site),
// inheriting environment and standard handles, without waiting for it. A
// failed start is the system's error.
[[nodiscard]] Result<void> launch_game(std::string_view site, const std::filesystem::path& game_exe);

}  // namespace quellan
