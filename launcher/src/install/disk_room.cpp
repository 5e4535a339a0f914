#include "install/disk_room.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "files/disk_space.hpp"
#include "files/write_atomic.hpp"
#include "patch/src/path_text.hpp"

namespace quellan {

namespace {

// The space the ".part" an earlier run left for `item` takes, if any; it is
// reused (or replaced in its own place), so it needs no room again.
std::uint64_t left_over(const WorkItem& item, const DirHandle& dir) {
  auto folder = dir.open_dir(item.local.parent_path());
  if (!folder) return 0;
  const std::u8string name = item.local.filename().u8string();
  const auto part = folder->entry_status(part_name(std::string(name.begin(), name.end())));
  return part && part->kind == EntryKind::File ? part->allocated : 0;
}

}  // namespace

Result<void> check_disk_room(std::span<const WorkItem> work, const DirHandle& dir,
                             const std::filesystem::path& dir_path) {
  auto space = disk_space(dir);
  if (!space) return std::move(space).error();
  // Summed without wrapping: sizes claimed by a manifest can add up past
  // 2^64, which is more than any disk, never less.
  constexpr std::uint64_t MOST = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t needed = 0;
  for (const WorkItem& item : work) {
    const std::uint64_t full = blocks_for(item.entry->size, *space);
    const std::uint64_t more = full - std::min(full, left_over(item, dir));
    needed = more > MOST - needed ? MOST : needed + more;
  }
  if (needed <= space->free) return {};
  return EngineError::message("not enough disk space in {}: {} bytes needed, {} bytes free",
                              {path_text(dir_path), std::to_string(needed), std::to_string(space->free)});
}

}  // namespace quellan
