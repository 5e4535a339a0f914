#include "install/start_files.hpp"

#include <map>
#include <memory>
#include <string>

#include "install/make_room.hpp"

namespace quellan {

Result<void> start_files(std::span<const WorkItem> work, const DirHandle& dir,
                         const std::filesystem::path& dir_path, const ExpectedPaths& expected,
                         std::deque<FileAssembly>& files) {
  // One handle per folder, shared by its files.
  std::map<std::filesystem::path, std::shared_ptr<const DirHandle>> folders;
  for (const WorkItem& item : work) {
    if (auto made = make_room(item, dir, dir_path, expected); !made) return std::move(made).error();
    std::shared_ptr<const DirHandle>& folder = folders[item.local.parent_path()];
    if (!folder) {
      auto opened = dir.open_dir(item.local.parent_path(), MissingDir::Create);
      if (!opened) return std::move(opened).error();
      folder = std::make_shared<const DirHandle>(std::move(opened).value());
    }
    // The name as UTF-8, as the file library takes names (on Windows,
    // string() would be the ANSI code page, and a name outside it would be lost).
    const std::u8string name = item.local.filename().u8string();
    const FileEntry& entry = *item.entry;
    auto part = PartFile::open(folder, std::string(name.begin(), name.end()), entry.size,
                               entry.executable ? FileMode::Executable : FileMode::Regular, LeftoverPart::Resume);
    if (!part) return std::move(part).error();
    files.emplace_back(entry, item.local, std::move(part).value());
  }
  return {};
}

}  // namespace quellan
