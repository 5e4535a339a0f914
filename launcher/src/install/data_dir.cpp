#include "install/data_dir.hpp"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
#endif

namespace quellan {
namespace {

#ifndef _WIN32
std::optional<std::string_view> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}
#endif

}  // namespace

std::optional<std::filesystem::path> xdg_data_dir(std::optional<std::string_view> xdg_data_home,
                                                  std::optional<std::string_view> home) {
  if (xdg_data_home && !xdg_data_home->empty()) {
    std::filesystem::path xdg(*xdg_data_home);
    if (xdg.is_absolute()) return xdg / "quellan";
  }
  if (home && !home->empty()) return std::filesystem::path(*home) / ".local" / "share" / "quellan";
  return std::nullopt;
}

std::filesystem::path windows_data_dir(const std::filesystem::path& local_app_data) {
  return local_app_data / "velmont" / "quellan" / "data";
}

std::optional<std::filesystem::path> data_dir() {
#ifdef _WIN32
  PWSTR folder = nullptr;
  std::optional<std::filesystem::path> result;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder)) &&
      folder != nullptr) {
    result = windows_data_dir(std::filesystem::path(folder));
  }
  CoTaskMemFree(folder);  // owned by us even when the call fails
  return result;
#else
  return xdg_data_dir(environment_variable("XDG_DATA_HOME"), environment_variable("HOME"));
#endif
}

}  // namespace quellan
