// How large a manifest may be: limits far above any real game, so that a
// manifest past them is a broken or hostile one. They bound the memory and
// the time a launcher spends on one manifest before it touches the disk.
// The reader refuses the counts while it reads (manifest_json.hpp), and
// check_manifest refuses every limit, so the publisher never writes a
// manifest past them. State them in the README when they change.
#pragma once

#include <cstddef>

namespace quellan {

struct ManifestLimits {
  // Bytes of one path. Windows stops at 260 characters for the whole path
  // unless long paths are switched on, Linux at 4096 bytes; real game paths
  // stay below 300 bytes.
  std::size_t path_bytes = 1024;
  // Components of one path as written: the pieces between separators, empty
  // and "." ones included, so that this bounds the work on each path in the
  // file system library too. Real games nest fewer than 20 folders deep.
  std::size_t path_components = 64;
  // Entries of `game`. The largest games ship a few hundred thousand files.
  std::size_t game_files = 1'000'000;
  // Chunk references of one file: 256 GiB even if every chunk were of the
  // smallest size the chunk rule cuts (256 KiB), 1 TiB at the average size.
  // No real game ships a single file that large.
  std::size_t file_chunks = 1'048'576;
  // Chunk references of the whole manifest, the launcher's included: 1 TiB
  // at the smallest chunk size, 4 TiB at the average, against games of a
  // few hundred GB.
  std::size_t manifest_chunks = 4'194'304;
};

inline constexpr ManifestLimits MANIFEST_LIMITS{};

}  // namespace quellan
