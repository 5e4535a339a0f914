#include "install/install_dirs.hpp"

#include <string>
#include <string_view>

#include "install/data_dir.hpp"
#include "patch/src/path_safety.hpp"
#include "quellan/build_settings.hpp"

namespace quellan {

namespace {

// Whether `key` names one folder directly below "sites", on every platform:
// it holds no "/" or "\" (Site::key escapes them), no ":" (which it replaces;
// on Windows "C:x" would name another drive) and no NUL, and is not "" or "."
// (the sites directory itself, which holds every other site) or ".." (the
// data directory).
bool is_one_folder_name(std::string_view key) {
  if (key.empty() || key == "." || key == "..") return false;
  return key.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

}  // namespace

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
    // The key comes from the command line and becomes a folder name below
    // "sites".
    if (!is_one_folder_name(*key)) {
      return EngineError::message("site {} would install outside the sites directory", {site.url()});
    }
    base = base / "sites" / path_from_utf8(*key);
  }

  InstallDirs dirs{base / "game", base / "staging", std::nullopt, *data};
  if (site.is_default() && self_update == SelfUpdate::On) dirs.launcher = base / "launcher";
  return dirs;
}

}  // namespace quellan
