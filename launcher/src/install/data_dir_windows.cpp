#include <windows.h>
#include <shlobj.h>

#include "install/data_dir.hpp"

namespace quellan {

std::optional<std::filesystem::path> data_dir() {
  PWSTR folder = nullptr;
  std::optional<std::filesystem::path> result;
  // KF_FLAG_DONT_VERIFY is not asked for: the folder must exist.
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder)) && folder != nullptr) {
    result = windows_data_dir(std::filesystem::path(folder));
  }
  ::CoTaskMemFree(folder);  // ours even when the call fails
  return result;
}

}  // namespace quellan
