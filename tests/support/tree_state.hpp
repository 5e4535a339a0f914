// What is on disk below a directory, for tests that check a run changed
// nothing (same inodes, sizes, times and modes) or left exactly some files.
#pragma once

#include <sys/types.h>

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quellan::testing {

struct EntryState {
  bool directory = false;
  std::uint64_t size = 0;
  ino_t inode = 0;
  std::int64_t mtime_ns = 0;
  mode_t mode = 0;

  friend bool operator==(const EntryState&, const EntryState&) = default;
};

// Every entry below `root` (links not followed) by its path relative to
// `root`; empty when `root` does not exist.
[[nodiscard]] std::map<std::string, EntryState> tree_state(const std::filesystem::path& root);

// The relative paths below `root`, sorted, directories ending in "/".
[[nodiscard]] std::vector<std::string> tree(const std::filesystem::path& root);

}  // namespace quellan::testing
