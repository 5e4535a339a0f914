#include "install/prune.hpp"

#include <algorithm>

#include "patch/src/path_safety.hpp"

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

Result<void> prune_dir(const DirHandle& dir, const fs::path& dir_path, const ExpectedPaths& expected) {
  auto entries = dir.list();
  if (!entries) return std::move(entries).error();
  for (const DirEntry& entry : *entries) {
    // Listed names are UTF-8 (on Windows a plain string would be read in the
    // ANSI code page, and a name outside ASCII would never match the list).
    const fs::path path = dir_path / path_from_utf8(entry.name);
    if (entry.is_dir) {
      auto folder = dir.open_dir(entry.name);
      if (!folder) return std::move(folder).error();
      if (auto pruned = prune_dir(*folder, path, expected); !pruned) return pruned;
      auto left = folder->list();
      if (!left) return std::move(left).error();
      if (left->empty()) {
        if (auto removed = dir.remove_entry(entry.name); !removed) return removed;
      }
    } else if (!expected.contains(path)) {
      if (auto removed = dir.remove_entry(entry.name); !removed) return removed;
    }
  }
  return {};
}

Result<void> prune_dir(const fs::path& dir, const ExpectedPaths& expected) {
  auto opened = DirHandle::open_root(dir);
  if (!opened) return std::move(opened).error();
  return prune_dir(*opened, dir, expected);
}

}  // namespace quellan
