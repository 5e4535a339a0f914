#include "install/salvage.hpp"

#include "files/file_chunker.hpp"
#include "files/thread_pool.hpp"
#include "patch/src/chunk/chunk_id.hpp"

namespace quellan {

namespace {

// Salvage reads, cuts and hashes every byte of the outdated files it looks
// at, so each thread takes a file of its own.
constexpr unsigned SALVAGE_THREADS = 4;

}  // namespace

Result<void> salvage(std::span<const WorkItem> work, const DirHandle& dir, ChunkBoard& board,
                     std::deque<FileAssembly>& files) {
  const auto salvage_file = [&](std::size_t i, unsigned) -> Result<void> {
    if (board.all_claimed()) return {};
    auto reader = dir.open_file(work[i].local);
    if (!reader) return {};  // typically: not installed yet
    FileChunker chunker(std::move(reader).value());
    while (!board.all_claimed()) {
      auto piece = chunker.next();
      if (!piece || piece->empty()) break;  // an unreadable rest is simply not used
      auto claimed = board.claim(chunk_id(*piece));
      if (!claimed) continue;
      if (auto delivered = deliver(*claimed, *piece, files); !delivered) return delivered;
    }
    return {};
  };
  // A thread the system refused only makes salvage slower: the others (or
  // this thread) read its files too.
  return std::move(share_items(threads_for(SALVAGE_THREADS, work.size()), work.size(), salvage_file).result);
}

}  // namespace quellan
