#include "install/prune.hpp"

#include <algorithm>
#include <system_error>

#include "files/os_error.hpp"

namespace quellan {

namespace fs = std::filesystem;

namespace {

// `path` without its empty and "." components. ".." stays: what it undoes
// depends on links, and only the file system may resolve those.
fs::path normal_form(const fs::path& path) {
  fs::path normal;
  for (const fs::path& component : path) {
    if (component.empty() || component == ".") continue;
    normal /= component;
  }
  return normal;
}

}  // namespace

void ExpectedPaths::insert(const fs::path& path) { normal_.insert(normal_form(path)); }

bool ExpectedPaths::contains(const fs::path& path) const {
  return normal_.contains(normal_form(path));
}

bool ExpectedPaths::any_below(const fs::path& dir) const {
  const fs::path folder = normal_form(dir);
  // Paths compare component by component, so whatever lies below `folder`
  // sorts right after it: only the next path needs a look.
  const auto next = normal_.upper_bound(folder);
  if (next == normal_.end()) return false;
  const auto [in_folder, in_next] =
      std::mismatch(folder.begin(), folder.end(), next->begin(), next->end());
  return in_folder == folder.end() && in_next != next->end();
}

Result<ExpectedPaths> expected_paths(std::span<const FileEntry> files, const fs::path& dir) {
  ExpectedPaths expected;
  for (const FileEntry& entry : files) {
    auto local = entry.local_path(dir);
    if (!local) return std::move(local).error();
    expected.insert(*local);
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
