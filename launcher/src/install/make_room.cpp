#include "install/make_room.hpp"

#include <string>
#include <vector>

namespace quellan {

namespace fs = std::filesystem;

namespace {

// The item's path below the install folder, its first `count` names only.
fs::path leading(const fs::path& dir_path, const std::vector<fs::path>& names, std::size_t count) {
  fs::path joined = dir_path;
  for (std::size_t i = 0; i < count; ++i) joined /= names[i];
  return joined;
}

// A name as the folder operations take it: UTF-8 (on Windows a path's
// string() would be the ANSI code page's).
std::string utf8_name(const fs::path& name) {
  const std::u8string text = name.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

Result<void> make_room(const WorkItem& item, const DirHandle& dir, const fs::path& dir_path,
                       const ExpectedPaths& expected) {
  std::vector<fs::path> names;
  for (const fs::path& component : item.local) {
    if (!component.empty() && component != ".") names.push_back(component);
  }
  if (names.empty()) return {};
  auto folder = dir.duplicate();
  if (!folder) return std::move(folder).error();
  // Walk down the item's folders; the first entry that is not a real folder
  // holds a folder's place (a missing one is made by the assembly).
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    const auto found = folder->entry_status(utf8_name(names[i]));
    if (!found) return {};
    if (found->kind != EntryKind::Folder) {
      // A list naming both "a" and "a/b" cannot be met; its "a" stays.
      if (expected.contains(leading(dir_path, names, i + 1))) return {};
      return folder->remove_entry(utf8_name(names[i]));
    }
    auto next = folder->open_dir(names[i]);
    if (!next) return std::move(next).error();
    folder = std::move(next);
  }
  // A folder where the file goes: unlisted content only, or the list is at odds with itself.
  const auto found = folder->entry_status(utf8_name(names.back()));
  if (found && found->kind == EntryKind::Folder && !expected.any_below(leading(dir_path, names, names.size()))) {
    return folder->remove_tree(utf8_name(names.back()));
  }
  return {};
}

}  // namespace quellan
