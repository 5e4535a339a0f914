#include "install/install_dirs.hpp"

#include <algorithm>

#include "install/data_dir.hpp"
#include "patch/src/path_safety.hpp"
#include "quellan/build_settings.hpp"

namespace quellan {

std::string_view site_host(std::string_view site_url) {
  const std::size_t separator = site_url.find("://");
  if (separator == std::string_view::npos) return site_url;
  return site_url.substr(separator + 3);
}

std::optional<std::string> site_key(std::string_view site_url) {
  if (site_url == DEFAULT_SITE) return std::nullopt;
  std::string key(site_host(site_url));
  std::replace(key.begin(), key.end(), ':', '_');
  return key;
}

Result<InstallDirs> install_dirs(std::string_view site_url) {
  return install_dirs(site_url, data_dir());
}

Result<InstallDirs> install_dirs(std::string_view site_url,
                                 const std::optional<std::filesystem::path>& data) {
  if (!data) return EngineError::message("no home directory to install into");

  std::filesystem::path base = *data;
  if (const std::optional<std::string> key = site_key(site_url)) {
    // The key comes from the command line and becomes a path below "sites":
    // it is held to the Windows rules on every platform, so that neither "/"
    // nor "\" can lead it out of there.
    if (!is_plain_relative_path(*key, PathRules::Windows)) {
      return EngineError::message("site {} would install outside the sites directory", {site_url});
    }
    base = base / "sites" / path_from_utf8(*key);
  }

  InstallDirs dirs{base / "game", base / "staging", std::nullopt};
  if (site_url == DEFAULT_SITE) dirs.launcher = base / "launcher";
  return dirs;
}

}  // namespace quellan
