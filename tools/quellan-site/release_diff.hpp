// What a player on one release downloads for another: the files added,
// changed and removed between two manifests of a platform, and the chunks the
// new one names that the old one does not. A launcher salvages every chunk
// the old release named from the files it already has, so exactly those
// "new chunks" are fetched. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "patch/src/manifest.hpp"

namespace quellan::site {

struct FileChange {
  std::string path;
  std::uint64_t old_size = 0;  // 0 for an added file
  std::uint64_t new_size = 0;  // 0 for a removed file

  friend bool operator==(const FileChange&, const FileChange&) = default;
};

struct ReleaseDiff {
  std::vector<FileChange> added;    // in the new manifest's order
  std::vector<FileChange> changed;  // in the new manifest's order
  std::vector<FileChange> removed;  // in the old manifest's order
  std::uint64_t unchanged = 0;      // game files the same in both
  bool launcher_changed = false;   // its entry differs in anything (path, content, mode)
  bool program_changed = false;     // the game's program is another path
  // The distinct chunks the new manifest (launcher included) names and the
  // old one names nowhere, in the order the new one first names them, and
  // their uncompressed bytes.
  std::vector<ChunkRef> new_chunks;
  std::uint64_t new_chunk_bytes = 0;
};

// Game files are matched by path, byte for byte (the first entry of a path
// counts); a file is changed when its size, hash, chunks or executable mark
// differ.
[[nodiscard]] ReleaseDiff diff_releases(const Manifest& old_release, const Manifest& new_release);

}  // namespace quellan::site
