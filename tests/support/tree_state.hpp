// What is on disk below a directory, for tests that check a run changed
// nothing (same inodes, sizes, times and modes) or left exactly some files.
#pragma once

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
  std::uint64_t inode = 0;    // the file index on Windows
  std::int64_t mtime_ns = 0;  // since the platform's epoch
  std::uint32_t mode = 0;     // the file attributes on Windows

  friend bool operator==(const EntryState&, const EntryState&) = default;
};

// Every entry below `root` (links and reparse points not followed) by its
// path relative to `root`, "/"-separated UTF-8; empty when `root` does not
// exist.
[[nodiscard]] std::map<std::string, EntryState> tree_state(const std::filesystem::path& root);

// The relative paths below `root`, sorted, directories ending in "/".
[[nodiscard]] std::vector<std::string> tree(const std::filesystem::path& root);

}  // namespace quellan::testing
