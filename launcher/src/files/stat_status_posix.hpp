// POSIX only: a stat record as the portable EntryStatus.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "files/entry_status.hpp"

namespace quellan {

inline EntryStatus entry_status_of(const struct stat& st) {
  EntryStatus status;
  status.kind = S_ISREG(st.st_mode)   ? EntryKind::File
                : S_ISDIR(st.st_mode) ? EntryKind::Folder
                : S_ISLNK(st.st_mode) ? EntryKind::Link
                                      : EntryKind::Other;
  status.size = static_cast<std::uint64_t>(st.st_size);
  status.allocated = static_cast<std::uint64_t>(st.st_blocks) * 512;  // st_blocks counts 512-byte units
  status.executable = (st.st_mode & S_IXUSR) != 0;
  return status;
}

}  // namespace quellan
