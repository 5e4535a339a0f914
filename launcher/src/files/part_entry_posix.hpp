// POSIX only: how a ".part" file comes to be, for the two writers
// (write_atomic and PartFile).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "files/dir_handle.hpp"
#include "files/file_mode.hpp"
#include "patch/src/error.hpp"

namespace quellan {

// Creates `part` in `dir` as a new file, open with `access` (O_WRONLY or
// O_RDWR). A leftover entry of that name is removed first rather than
// opened: its permissions, a link it may be or another name it may share its
// content with would otherwise carry the write elsewhere.
[[nodiscard]] Result<int> create_part(const DirHandle& dir, const std::string& part, FileMode mode,
                                      int access);

// Gives the open file the permissions `mode` asks for: execute permission
// wherever read permission is given, or none at all; an owner-only file its
// owner's read and write.
[[nodiscard]] Result<void> apply_mode(int fd, FileMode mode);

// A leftover ".part" worth keeping, opened for reading and writing.
struct LeftoverFile {
  int fd;
  std::uint64_t size;
};

// `part` in `dir` when it is a regular file of this user's with no other
// name (so writing it changes nothing anywhere else), reached through no
// link; nothing for anything else, which is never opened (a device or FIFO
// is only looked at).
[[nodiscard]] std::optional<LeftoverFile> open_leftover_part(const DirHandle& dir, const std::string& part);

}  // namespace quellan
