#include "install/make_room.hpp"

#include <system_error>

#include "files/os_error.hpp"

namespace quellan {

namespace fs = std::filesystem;

Result<void> make_room(const WorkItem& item, const ExpectedPaths& expected) {
  std::error_code ec;
  // Walk up to the nearest folder that exists (the target directory at the
  // latest): whatever else is found on the way holds a folder's place.
  for (fs::path folder = item.local.parent_path(); folder.has_relative_path(); folder = folder.parent_path()) {
    const fs::file_status found = fs::symlink_status(folder, ec);
    if (!fs::exists(found)) continue;
    if (fs::is_directory(fs::status(folder, ec))) break;
    if (expected.contains(folder)) break;  // a list naming both "a" and "a/b" cannot be met
    if (!fs::remove(folder, ec) && ec) return os_error(ec);
    break;
  }
  // A folder where the file goes: unlisted content only, or the list is at odds with itself.
  if (fs::is_directory(fs::symlink_status(item.local, ec)) && !expected.any_below(item.local)) {
    fs::remove_all(item.local, ec);
    if (ec) return os_error(ec);
  }
  return {};
}

}  // namespace quellan
