// How much room the file system holding a folder has left.
#pragma once

#include <cstdint>

#include "files/dir_handle.hpp"
#include "patch/src/error.hpp"

namespace quellan {

struct DiskSpace {
  // Bytes this user may still write there (what is kept for the
  // administrator, or beyond a quota, not counted).
  std::uint64_t free = 0;
  // The unit space is given out in: a file takes a whole number of them.
  std::uint64_t block = 4096;
};

// The room on the file system of the open folder `dir`. Errors are the
// operating system's.
[[nodiscard]] Result<DiskSpace> disk_space(const DirHandle& dir);

// `size` rounded up to whole blocks of `space`; the largest 64-bit number
// when that is past it (a size claimed by a manifest can be anything).
[[nodiscard]] std::uint64_t blocks_for(std::uint64_t size, const DiskSpace& space);

}  // namespace quellan
