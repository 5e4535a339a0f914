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

ChunkBoard::ChunkBoard(ChunkBoard&& other) noexcept
    : needed_(std::move(other.needed_)), unclaimed_(other.unclaimed_.load()) {}

Result<ChunkBoard> ChunkBoard::build(std::span<const WorkItem> work) {
  ChunkBoard board;
  for (std::size_t file = 0; file < work.size(); ++file) {
    const FileEntry& entry = *work[file].entry;
    for (std::size_t index = 0; index < entry.chunks.size(); ++index) {
      const ChunkRef& chunk = entry.chunks[index];
      // Checked before the id is used at all, so a manifest can never point
      // the engine at anything but a chunk.
      if (!is_chunk_id(chunk.hash)) {
        return EngineError::message("manifest names an invalid chunk id {} in {}", {chunk.hash, entry.path});
      }
      NeededChunk& needed = board.needed_[chunk.hash];
      needed.chunk = &chunk;
      needed.places.push_back({file, index});
    }
    if (!sizes_add_up(entry)) return EngineError::message("{} doesn't match its manifest", {entry.path});
  }
  board.unclaimed_.store(board.needed_.size());
  return board;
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
