#include "install/chunk_board.hpp"

#include <algorithm>
#include <utility>

#include "patch/src/chunk/chunk_id.hpp"

namespace quellan {

namespace {

// Whether the entry's chunk sizes add up to its size, summed without wrapping.
bool sizes_add_up(const FileEntry& entry) {
  std::uint64_t sum = 0;
  for (const ChunkRef& chunk : entry.chunks) {
    if (chunk.size > entry.size - sum) return false;
    sum += chunk.size;
  }
  return sum == entry.size;
}

}  // namespace

Result<std::vector<HeldChunk>> ChunkBoard::add(std::span<const WorkItem> work, std::size_t first_file) {
  // Every entry is checked before the board changes.
  for (const WorkItem& item : work) {
    const FileEntry& entry = *item.entry;
    for (const ChunkRef& chunk : entry.chunks) {
      // Checked before the id is used at all, so a manifest can never point
      // the engine at anything but a chunk.
      if (!is_chunk_id(chunk.hash)) {
        return EngineError::message("manifest names an invalid chunk id {} in {}", {chunk.hash, entry.path});
      }
    }
    if (!sizes_add_up(entry)) return EngineError::message("{} doesn't match its manifest", {entry.path});
  }
  const std::lock_guard lock(mutex_);
  std::vector<HeldChunk> held;
  for (std::size_t i = 0; i < work.size(); ++i) {
    const FileEntry& entry = *work[i].entry;
    for (std::size_t index = 0; index < entry.chunks.size(); ++index) {
      const ChunkRef& chunk = entry.chunks[index];
      const ChunkPlace place{first_file + i, index};
      const auto [first, is_new] = first_places_.try_emplace(chunk.hash, place);
      if (!is_new && !needed_.contains(chunk.hash)) {
        // Claimed before: its bytes are in place at its first place by now.
        held.push_back({chunk.hash, first->second});
      }
      NeededChunk& needed = needed_[chunk.hash];
      if (needed.places.empty()) unclaimed_.fetch_add(1);
      needed.chunk = &chunk;
      needed.places.push_back(place);
    }
  }
  return held;
}

std::optional<NeededChunk> ChunkBoard::claim(std::string_view id) {
  const std::lock_guard lock(mutex_);
  const auto found = needed_.find(id);
  if (found == needed_.end()) return std::nullopt;
  NeededChunk claimed = std::move(found->second);
  needed_.erase(found);
  unclaimed_.fetch_sub(1);
  return claimed;
}

void ChunkBoard::unclaim(NeededChunk chunk) {
  const std::lock_guard lock(mutex_);
  NeededChunk& back = needed_[chunk.chunk->hash];
  if (back.places.empty()) unclaimed_.fetch_add(1);
  back.chunk = chunk.chunk;
  back.places.insert(back.places.end(), chunk.places.begin(), chunk.places.end());
}

std::vector<NeededChunk> ChunkBoard::take_rest() {
  const std::lock_guard lock(mutex_);
  std::vector<NeededChunk> rest;
  rest.reserve(needed_.size());
  for (auto& [id, needed] : needed_) rest.push_back(std::move(needed));
  needed_.clear();
  // In file order: files then fill front to back, so each is hashed from
  // the bytes in hand and can be written back while the rest arrives.
  std::sort(rest.begin(), rest.end(), [](const NeededChunk& a, const NeededChunk& b) {
    const ChunkPlace& x = a.places.front();
    const ChunkPlace& y = b.places.front();
    return x.file != y.file ? x.file < y.file : x.index < y.index;
  });
  unclaimed_.store(0);
  return rest;
}

Result<void> deliver(const NeededChunk& needed, std::span<const std::uint8_t> bytes,
                     std::deque<FileAssembly>& files) {
  for (const ChunkPlace& place : needed.places) {
    if (auto filled = files[place.file].fill(place.index, bytes); !filled) return filled;
  }
  return {};
}

}  // namespace quellan
