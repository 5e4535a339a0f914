// Windows only: how a ".part" file comes to be, for the two writers
// (write_atomic and PartFile).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "files/dir_handle.hpp"
#include "files/file_mode.hpp"
#include "patch/src/error.hpp"

namespace quellan {

// What a ".part" written at offsets is open for: reading and writing,
// setting its size, and renaming or removing it by its handle (DELETE).
// While it is open so, an open elsewhere that does not share deletion is
// refused (ERROR_SHARING_VIOLATION).
constexpr ACCESS_MASK PART_READ_WRITE = FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA |
                                        FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | DELETE;

// Creates `part` in `dir` as a new file, open with `access` (SYNCHRONIZE is
// added). A leftover entry of that name (a file, or a reparse point) is
// removed as an entry first, never opened: a reparse point or another name
// it may share its content with would otherwise carry the write elsewhere.
// Windows has no mode bits: a new file takes the access rules of its folder,
// except an owner-only one, created with a protected DACL for the current
// user alone (owner_only_security_windows.hpp).
[[nodiscard]] Result<HANDLE> create_part(const DirHandle& dir, const std::wstring& part, FileMode mode,
                                         ACCESS_MASK access);

// A leftover ".part" worth keeping, open with PART_READ_WRITE.
struct LeftoverFile {
  HANDLE handle;
  std::uint64_t size;
};

// `part` in `dir` when it is a plain, writable file (not a reparse point,
// not a folder, not read-only) with no other name, so that writing it
// changes nothing anywhere else; nothing for anything else, which is never
// written.
[[nodiscard]] std::optional<LeftoverFile> open_leftover_part(const DirHandle& dir, const std::wstring& part);

}  // namespace quellan
