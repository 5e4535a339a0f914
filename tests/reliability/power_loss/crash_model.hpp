// What a power cut may leave of a directory tree: the tree as it was before a
// run (taken as flushed), the operations the run made until the cut, and a
// choice of what the cut kept of everything not yet flushed.
//
// The model is POSIX's, not one file system's:
// - a file's data (writes, truncations) and its mode are safe once a later
//   fsync of that file completed; anything after its last fsync may be lost,
//   read back as zeros, or be kept (all of it, or the first writes of it);
// - a name (a creation, a rename, a removal) is safe once a later fsync of
//   its directory completed; before that it may be undone. A rename between
//   two directories is one step: safe once either directory is flushed;
// - an inode's data does not depend on its names: a kept rename shows the
//   file with whatever data the cut kept of it, possibly none.
// A flush of a file makes none of its names safe, a flush of a directory
// none of its files' data. Names undone or kept in any mix are reachable
// states (no ordering between two unflushed names is promised); a kept name
// whose creation was undone still names its inode.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "op_log.hpp"

namespace quellan::power_loss {

using Bytes = std::vector<std::uint8_t>;

// One entry of a tree; the tree maps relative paths ("a/b") to entries, and
// holds every folder on the way to each entry.
struct Node {
  bool dir = false;
  std::uint32_t mode = 0;  // permission bits
  Bytes content;           // files only
  friend bool operator==(const Node&, const Node&) = default;
};
using Tree = std::map<std::string, Node>;

// What became of data not yet flushed when the power went.
enum class DataFate {
  Lost,    // as at the file's last flush
  Zeroed,  // the file's size as written, the unflushed bytes zeros
  Kept,    // as written
  Mixed,   // per file, seeded: one of the above, or only its first writes
};

// What became of names not yet flushed.
enum class NameFate {
  Undone,  // as at their directory's last flush
  Kept,    // as the run left them
  Mixed,   // per operation, seeded: kept or undone
};

struct CrashChoice {
  DataFate data = DataFate::Kept;
  NameFate names = NameFate::Kept;
  std::uint64_t seed = 0;  // for the mixed fates
};

// The tree after `ops` ran on `before` and the power went, as `choice` says.
// Throws std::runtime_error when an operation does not fit the tree (a path
// whose folder is missing, a write to nothing): the log is not of this tree.
[[nodiscard]] Tree crash_state(const Tree& before, std::span<const Op> ops, const CrashChoice& choice);

}  // namespace quellan::power_loss
