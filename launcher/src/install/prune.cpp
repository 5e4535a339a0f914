#include "install/prune.hpp"

#include <system_error>

#include "files/os_error.hpp"

namespace quellan {

namespace fs = std::filesystem;

Result<ExpectedPaths> expected_paths(std::span<const FileEntry> files, const fs::path& dir) {
  ExpectedPaths expected;
  for (const FileEntry& entry : files) {
    auto local = entry.local_path(dir);
    if (!local) return std::move(local).error();
    expected.insert(std::move(local).value());
  }
  return expected;
}

namespace {

Result<bool> is_empty_dir(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return os_error(ec.value());
  return it == fs::directory_iterator();
}

}  // namespace

Result<void> prune_dir(const fs::path& dir, const ExpectedPaths& expected) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return os_error(ec.value());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path path = it->path();
    // Judged without following links: a link is removed as a file, so the
    // pruning never walks out of the directory.
    const bool is_dir = it->symlink_status(ec).type() == fs::file_type::directory;
    if (ec) return os_error(ec.value());
    if (is_dir) {
      if (auto pruned = prune_dir(path, expected); !pruned) return pruned;
      auto empty = is_empty_dir(path);
      if (!empty) return std::move(empty).error();
      if (*empty && !fs::remove(path, ec) && ec) return os_error(ec.value());
    } else if (!expected.contains(path)) {
      if (!fs::remove(path, ec) && ec) return os_error(ec.value());
    }
  }
  if (ec) return os_error(ec.value());
  return {};
}

}  // namespace quellan
