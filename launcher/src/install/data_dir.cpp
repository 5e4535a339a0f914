/*
 * Builds quellan's data path by joining components alone; an unusable XDG value falls through to
 * the home directory.
 */
#include "install/data_dir.hpp"

namespace quellan {

std::optional<std::filesystem::path> xdg_data_dir(std::optional<std::string_view> xdg_data_home,
                                                  std::optional<std::string_view> home) {
  if (xdg_data_home && !xdg_data_home->empty()) {
    std::filesystem::path xdg(*xdg_data_home);
    // A relative value is passed over like an unset one: "data" with home "/home/u" gives
    // /home/u/.local/share/quellan.
    if (xdg.is_absolute()) return xdg / "quellan";
  }
  if (home && !home->empty()) return std::filesystem::path(*home) / ".local" / "share" / "quellan";
  return std::nullopt;
}

std::filesystem::path windows_data_dir(const std::filesystem::path& local_app_data) {
  return local_app_data / "velmont" / "quellan" / "data";
}

}  // namespace quellan
