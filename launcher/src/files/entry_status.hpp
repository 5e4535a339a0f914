// What a directory entry or an open file is, in the terms every platform can
// answer: its kind, its size and, where the platform has such a bit, whether
// its owner may run it.
#pragma once

#include <compare>
#include <cstdint>

namespace quellan {

enum class EntryKind {
  File,    // a regular file
  Folder,  // a real folder
  // A symbolic link, or on Windows any reparse point (a junction too): an
  // entry that leads elsewhere and is never followed below an open root.
  Link,
  Other,  // a FIFO, device or socket
};

struct EntryStatus {
  EntryKind kind = EntryKind::Other;
  std::uint64_t size = 0;  // in bytes; meaningful for a file
  // Bytes of disk space it takes: less than its size where it has holes.
  std::uint64_t allocated = 0;
  // The owner's execute bit; true where the platform has none (Windows runs
  // a file by its name and content).
  bool executable = false;
};

// Which file an open handle is, across names: two handles on the same file
// or folder give equal identities.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

}  // namespace quellan
