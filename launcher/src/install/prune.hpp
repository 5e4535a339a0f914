// Pruning: removing from an install directory what its list does not name.
#pragma once

#include <filesystem>
#include <set>
#include <span>

#include "files/dir_handle.hpp"
#include "patch/src/error.hpp"
#include "patch/src/manifest.hpp"

namespace quellan {

// Local paths of listed files, held and compared in a normal form: component
// by component, case-sensitively, with empty and "." components dropped, as
// the file system resolves them. A file listed as "a/./b", "a//b" or "a/b/"
// is thus the file "a/b" that a directory listing yields. The paths
// themselves are never changed; nothing here touches the disk or follows
// links.
class ExpectedPaths {
 public:
  ExpectedPaths() = default;

  void insert(const std::filesystem::path& path);

  // True when `path` names a listed file.
  [[nodiscard]] bool contains(const std::filesystem::path& path) const;

  // True when a listed file lies below the folder `dir`, at any depth.
  [[nodiscard]] bool any_below(const std::filesystem::path& dir) const;

 private:
  std::set<std::filesystem::path> normal_;
};

// The local path of every entry below `dir`, or the first path-safety error.
[[nodiscard]] Result<ExpectedPaths> expected_paths(std::span<const FileEntry> files,
                                                   const std::filesystem::path& dir);

// Removes from the open folder `dir` (the install folder, at `dir_path`),
// recursively, every file not in `expected` and every directory left empty.
// Links are removed as files, never followed, and every folder is entered
// through no link; `dir` itself is never removed.
[[nodiscard]] Result<void> prune_dir(const DirHandle& dir, const std::filesystem::path& dir_path,
                                     const ExpectedPaths& expected);

// The same for the folder at `dir`, which is opened as given.
[[nodiscard]] Result<void> prune_dir(const std::filesystem::path& dir, const ExpectedPaths& expected);

}  // namespace quellan
