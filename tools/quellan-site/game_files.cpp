#include "game_files.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "files/dir_handle.hpp"
#include "patch/src/path_safety.hpp"
#include "patch/src/utf8.hpp"
#include "patch/src/path_text.hpp"

namespace quellan::site {

namespace {

namespace fs = std::filesystem;

// One folder being walked: its open handle, its path for reading and
// messages, and its manifest path with a trailing "/" (empty at the root).
struct Folder {
  DirHandle handle;
  fs::path disk_path;
  std::string manifest_prefix;
};

// Walks the tree below `root` through open folder handles: each entry is
// looked at as itself, so a link (on Windows any reparse point) is seen and
// refused, never followed, even one swapped in while the walk runs.
Result<void> walk(Folder folder, std::vector<GameFile>& files) {
  auto entries = folder.handle.list();
  if (!entries) {
    return std::move(entries).error().with_context("cannot list " + path_text(folder.disk_path));
  }
  for (const DirEntry& entry : *entries) {
    // A name Windows holds that is not Unicode (an unpaired surrogate) lists
    // as an empty one.
    if (entry.name.empty() || !is_valid_utf8(entry.name)) {
      return EngineError::message("{}: the file name is not valid UTF-8",
                                  {path_text(folder.disk_path / fs::path(entry.name))});
    }
    const fs::path disk_path = folder.disk_path / path_from_utf8(entry.name);
    std::string manifest_path = folder.manifest_prefix + entry.name;
    const std::optional<EntryStatus> status = folder.handle.entry_status(entry.name);
    if (!status) {
      // Gone since the listing, or not to be looked at: the open tells why.
      auto opened = folder.handle.open_file(entry.name);
      if (opened) return EngineError::message("cannot read {}", {path_text(disk_path)});
      return std::move(opened).error().with_context("cannot read " + path_text(disk_path));
    }
    switch (status->kind) {
      case EntryKind::Folder: {
        auto inner = folder.handle.open_dir(path_from_utf8(entry.name));
        if (!inner) return std::move(inner).error().with_context("cannot list " + path_text(disk_path));
        Folder below{std::move(inner).value(), disk_path, manifest_path + "/"};
        if (Result<void> walked = walk(std::move(below), files); !walked) return walked;
        break;
      }
      case EntryKind::Link:
        return EngineError::message("{} is a symbolic link; publish takes regular files only",
                                    {path_text(disk_path)});
      case EntryKind::Other:
        return EngineError::message("{} is not a regular file", {path_text(disk_path)});
      case EntryKind::File:
        files.push_back({std::move(manifest_path), disk_path, status->size,
                         publishes_as_executable(*status)});
        break;
    }
  }
  return {};
}

}  // namespace

Result<std::vector<GameFile>> list_game_files(const fs::path& given_root) {
  // "game/" and "game/./" list as "game", so that paths in messages come out clean.
  fs::path root = given_root.lexically_normal();
  if (!root.has_filename() && root != root.root_path()) root = root.parent_path();
  std::error_code code;
  if (!fs::is_directory(root, code)) {
    return EngineError::message("{} is not a directory", {path_text(given_root)});
  }
  // The root itself is opened as given, links in its path followed (they are
  // the publisher's choice); nothing below it is.
  auto handle = DirHandle::open_root(root);
  if (!handle) return std::move(handle).error().with_context("cannot list " + path_text(root));

  std::vector<GameFile> files;
  if (Result<void> walked = walk(Folder{std::move(handle).value(), root, ""}, files); !walked) {
    return std::move(walked).error();
  }
  std::sort(files.begin(), files.end(), [](const GameFile& a, const GameFile& b) {
    return a.manifest_path < b.manifest_path;
  });
  return files;
}

}  // namespace quellan::site
