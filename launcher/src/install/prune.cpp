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

namespace {

// One folder of the walk down: its handle, its entries, and how far they
// have been looked at.
struct Level {
  DirHandle folder;
  std::vector<DirEntry> entries;
  std::size_t next = 0;
};

Result<Level> level_of(DirHandle folder) {
  auto entries = folder.list();
  if (!entries) return std::move(entries).error();
  return Level{std::move(folder), std::move(entries).value(), 0};
}

}  // namespace

// A walk with a stack of its own rather than recursion: a tree of any depth
// takes memory in proportion to its depth and its entries, and no more, and
// never runs out of call stack. The path of the folder being looked at is
// kept as one list of names, grown and shrunk as the walk goes.
Result<void> prune_dir(const DirHandle& dir, const fs::path& dir_path, const ExpectedPaths& expected) {
  auto root = dir.duplicate();
  if (!root) return std::move(root).error();
  auto first = level_of(std::move(root).value());
  if (!first) return std::move(first).error();
  std::vector<Level> levels;
  levels.push_back(std::move(first).value());
  // The names from `dir_path` down to the folder on top of the stack.
  std::vector<fs::path> names;
  const auto path_of = [&](const std::string& name) {
    fs::path path = dir_path;
    for (const fs::path& folder : names) path /= folder;
    // Listed names are UTF-8 (on Windows a plain string would be read in the
    // ANSI code page, and a name outside ASCII would never match the list).
    return path / path_from_utf8(name);
  };
  while (!levels.empty()) {
    Level& top = levels.back();
    if (top.next == top.entries.size()) {
      // A folder below `dir` that nothing is left in goes; `dir` itself stays.
      auto left = top.folder.list();
      if (!left) return std::move(left).error();
      const bool empty = left->empty();
      levels.pop_back();
      if (levels.empty()) break;
      Level& parent = levels.back();
      names.pop_back();
      if (empty) {
        if (auto removed = parent.folder.remove_entry(parent.entries[parent.next - 1].name); !removed) {
          return removed;
        }
      }
      continue;
    }
    const DirEntry& entry = top.entries[top.next++];
    if (entry.is_dir) {
      auto folder = top.folder.open_dir(entry.name);
      if (!folder) return std::move(folder).error();
      auto level = level_of(std::move(folder).value());
      if (!level) return std::move(level).error();
      names.push_back(path_from_utf8(entry.name));
      levels.push_back(std::move(level).value());  // `top` and `entry` are not used past here
    } else if (!expected.contains(path_of(entry.name))) {
      if (auto removed = top.folder.remove_entry(entry.name); !removed) return removed;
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
