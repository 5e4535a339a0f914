// Where one site's installation lives below the per-user data directory
// (DATA). The default site uses DATA\game, DATA\staging and DATA\launcher;
// every other site DATA\sites\KEY\game and DATA\sites\KEY\staging, KEY being
// its key (Site::key), and has no launcher directory (only the default site's
// launcher updates itself, and only in a build with SELF_UPDATE). KEY is one
// folder name, so no site's directories lie inside another's. Only paths
// are computed; nothing is created.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "patch/src/error.hpp"
#include "patch/src/site.hpp"

namespace quellan {

struct InstallDirs {
  std::filesystem::path game;     // the installed game files
  // Where launchers before this one kept downloaded chunks; a complete run
  // removes it. Nothing is written there any more.
  std::filesystem::path staging;
  std::optional<std::filesystem::path> launcher;  // default site only: the next launcher
  // The per-user data directory the others lie below. Links on the way to it
  // are the player's choice and followed; below it none is ever followed.
  std::filesystem::path data;

  friend bool operator==(const InstallDirs&, const InstallDirs&) = default;
};

// Whether the default site has a launcher directory, that is whether its
// runs may replace the launcher.
enum class SelfUpdate : std::uint8_t { Off, On };

// The site's directories below the build's data directory (see data_dir),
// with the build's SELF_UPDATE.
// Fails first for a site URL that check_site_url refuses (user information,
// a query or a fragment), with its message, then with "no home directory to install into" when there is none, and with
// "site {} would install outside the sites directory" (the site URL) when its
// key is "", "." or ".." (the URL "", ".", "..", or "https://." and the like),
// which would make the sites directory or the data directory its folder; no
// path is formed then.
[[nodiscard]] Result<InstallDirs> install_dirs(const Site& site);

// The same below a given data directory; nothing stands for a data directory
// that could not be determined.
[[nodiscard]] Result<InstallDirs> install_dirs(const Site& site,
                                               const std::optional<std::filesystem::path>& data);

// The same with `self_update` in place of the build's setting: with Off, no
// site has a launcher directory.
[[nodiscard]] Result<InstallDirs> install_dirs(const Site& site,
                                               const std::optional<std::filesystem::path>& data,
                                               SelfUpdate self_update);

}  // namespace quellan
