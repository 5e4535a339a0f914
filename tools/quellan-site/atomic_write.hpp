// How quellan-site puts a file on a site: never in place. The bytes go to a
// temporary sibling "{name}.tmp-{pid}-{n}", are flushed to stable storage and
// renamed over the name, so a reader (or a publish that is interrupted at any
// point) only ever sees the old file or the complete new one. A temporary file
// left by an interrupted run is recognised by is_temporary_name and removed by
// gc. Failures read "cannot write {path}: {system text} (os error N)".
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "patch/src/error.hpp"

namespace quellan::site {

enum class SyncDirectory {
  // Also flush the directory, so that the rename itself survives a crash.
  Yes,
  // Leave that to one later sync_directory call (many files in one folder).
  No,
};

// Writes `bytes` to `target` through a temporary sibling, flushed, renamed
// over `target`. The file gets the usual permissions of a new file (0666 less
// the umask), so a web server's own user can read it. On failure the
// temporary file is removed and `target` is untouched.
[[nodiscard]] Result<void> write_file_atomically(const std::filesystem::path& target,
                                                 std::span<const std::uint8_t> bytes,
                                                 SyncDirectory sync);

// Flushes the directory's entries (renames and creations in it) to stable
// storage.
[[nodiscard]] Result<void> sync_directory(const std::filesystem::path& directory);

// True for a name of the form write_file_atomically gives its temporary
// files: "{name}.tmp-{digits}-{digits}".
[[nodiscard]] bool is_temporary_name(std::string_view file_name);

}  // namespace quellan::site
