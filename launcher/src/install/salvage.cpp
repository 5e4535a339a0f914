#include "install/salvage.hpp"

#include <algorithm>
#include <vector>

#include "files/file_chunker.hpp"
#include "files/thread_pool.hpp"
#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/chunk/fastcdc.hpp"

namespace quellan {

namespace {

// Salvage reads, cuts and hashes every byte of the outdated files it looks
// at: the work is shared out in stretches of a file, one thread each.
constexpr unsigned SALVAGE_THREADS = 8;
// A large file is cut in stretches of this size on several threads. Each
// thread starts cutting at its stretch's start, where its cuts may differ
// from those of a cut from the file's start, and goes on past the stretch's
// end by OVERLAP: the chunk rule only looks at the bytes after a cut, so by
// then the cuts of the two threads have met, and every chunk that lies
// across the border is found by the thread before it.
constexpr std::uint64_t STRETCH = 64u << 20;
constexpr std::uint64_t OVERLAP = 2 * MAX_CHUNK_SIZE;

struct Stretch {
  std::size_t item;
  std::uint64_t from;
  std::uint64_t to;  // the end of the stretch; the cutting goes OVERLAP past it
};

// The stretches of every outdated local file that can be read.
std::vector<Stretch> stretches_of(std::span<const WorkItem> work, const DirHandle& dir) {
  std::vector<Stretch> stretches;
  for (std::size_t item = 0; item < work.size(); ++item) {
    auto reader = dir.open_file(work[item].local);
    if (!reader) continue;  // typically: not installed yet
    const auto status = reader->status();
    if (!status) continue;
    for (std::uint64_t from = 0; from < status->size; from += STRETCH) {
      stretches.push_back({item, from, std::min(status->size, from + STRETCH)});
    }
  }
  return stretches;
}

}  // namespace

Result<void> salvage(std::span<const WorkItem> work, const DirHandle& dir, ChunkBoard& board,
                     std::deque<FileAssembly>& files) {
  if (board.all_claimed()) return {};
  const std::vector<Stretch> stretches = stretches_of(work, dir);
  const auto salvage_stretch = [&](std::size_t i, unsigned) -> Result<void> {
    const Stretch& stretch = stretches[i];
    if (board.all_claimed()) return {};
    auto reader = dir.open_file(work[stretch.item].local);
    if (!reader) return {};  // gone meanwhile
    reader->skip_to(stretch.from);
    FileChunker chunker(std::move(reader).value());
    for (std::uint64_t at = stretch.from; at < stretch.to + OVERLAP && !board.all_claimed();) {
      auto piece = chunker.next();
      if (!piece || piece->empty()) break;  // an unreadable rest is simply not used
      at += piece->size();
      auto claimed = board.claim(chunk_id(*piece));
      if (!claimed) continue;
      if (auto delivered = deliver(*claimed, *piece, files); !delivered) return delivered;
    }
    return {};
  };
  // A thread the system refused only makes salvage slower: the others (or
  // this thread) cut its stretches too.
  return std::move(
      share_items(threads_for(SALVAGE_THREADS, stretches.size()), stretches.size(), salvage_stretch).result);
}

}  // namespace quellan
