// Where one site's installation lives below the per-user data directory
// (DATA). The default site uses DATA\game, DATA\staging and DATA\launcher;
// every other site DATA\sites\KEY\game and DATA\sites\KEY\staging, KEY being
// its site key, and has no launcher directory (only the default site's
// launcher updates itself). Only paths are computed; nothing is created.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "patch/src/error.hpp"

namespace quellan {

struct InstallDirs {
  std::filesystem::path game;     // the installed game files
  std::filesystem::path staging;  // staged chunks while files are assembled
  std::optional<std::filesystem::path> launcher;  // default site only: the next launcher

  friend bool operator==(const InstallDirs&, const InstallDirs&) = default;
};

// What follows the first "://" of the URL, or the whole URL when it has none.
// Nothing else is parsed: port, path, query and case are kept. A view of
// `site_url`.
[[nodiscard]] std::string_view site_host(std::string_view site_url);

// Absent for the default site (exactly DEFAULT_SITE, byte for byte);
// otherwise site_host with every ":" replaced by "_". Never fails; "/" and
// "\" in the key make nested directories.
[[nodiscard]] std::optional<std::string> site_key(std::string_view site_url);

// The site's directories below the build's data directory (see data_dir).
// Fails with "no home directory to install into" when there is none, and with
// "site {} would install outside the sites directory" when its key has a ".."
// component, starts with "/" or "\" or starts with a "." component; no path
// is formed then.
[[nodiscard]] Result<InstallDirs> install_dirs(std::string_view site_url);

// The same below a given data directory; nothing stands for a data directory
// that could not be determined.
[[nodiscard]] Result<InstallDirs> install_dirs(std::string_view site_url,
                                               const std::optional<std::filesystem::path>& data);

}  // namespace quellan
