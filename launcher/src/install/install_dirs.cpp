#include "install/install_dirs.hpp"

#include <string>

#include "install/data_dir.hpp"
#include "patch/src/path_safety.hpp"
#include "quellan/build_settings.hpp"

namespace quellan {

Result<InstallDirs> install_dirs(const Site& site) { return install_dirs(site, data_dir()); }

Result<InstallDirs> install_dirs(const Site& site,
                                 const std::optional<std::filesystem::path>& data) {
  return install_dirs(site, data, SELF_UPDATE ? SelfUpdate::On : SelfUpdate::Off);
}

Result<InstallDirs> install_dirs(const Site& site,
                                 const std::optional<std::filesystem::path>& data,
                                 SelfUpdate self_update) {
  if (auto usable = check_site_url(site); !usable) return std::move(usable).error();
  if (!data) return EngineError::message("no home directory to install into");

  std::filesystem::path base = *data;
  if (const std::optional<std::string> key = site.key()) {
    // The key comes from the command line and becomes a path below "sites":
    // it is held to the Windows rules on every platform, so that neither "/"
    // nor "\" can lead it out of there.
    if (!is_plain_relative_path(*key, PathRules::Windows)) {
      return EngineError::message("site {} would install outside the sites directory", {site.url()});
    }
    base = base / "sites" / path_from_utf8(*key);
  }

  InstallDirs dirs{base / "game", base / "staging", std::nullopt, *data};
  if (site.is_default() && self_update == SelfUpdate::On) dirs.launcher = base / "launcher";
  return dirs;
}

}  // namespace quellan
