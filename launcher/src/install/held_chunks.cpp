#include "install/held_chunks.hpp"

#include <vector>

#include "files/thread_pool.hpp"
#include "patch/src/chunk/chunk_id.hpp"

namespace quellan {

namespace {

// A copy reads, hashes and writes one chunk: a few threads keep the disk busy.
constexpr unsigned COPY_THREADS = 4;

}  // namespace

Result<void> copy_held_chunks(std::span<const HeldChunk> held, ChunkBoard& board, std::deque<FileAssembly>& files) {
  const auto copy = [&](std::size_t i, unsigned) -> Result<void> {
    thread_local std::vector<std::uint8_t> bytes;
    auto claimed = board.claim(held[i].id);
    if (!claimed) return {};
    const FileAssembly& from = files[held[i].place.file];
    if (!from.read_chunk(held[i].place.index, bytes) || chunk_id(bytes) != claimed->chunk->hash) {
      board.unclaim(std::move(claimed).value());
      return {};
    }
    return deliver(*claimed, bytes, files);
  };
  // A thread the system refused only makes copying slower: the others (or
  // this thread) copy its chunks too.
  return std::move(share_items(threads_for(COPY_THREADS, held.size()), held.size(), copy).result);
}

}  // namespace quellan
