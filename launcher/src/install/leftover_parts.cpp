#include "install/leftover_parts.hpp"

#include <vector>

#include "files/thread_pool.hpp"
#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/chunk/fastcdc.hpp"

namespace quellan {

namespace {

// Checking reads and hashes every kept byte, so each thread takes a file.
constexpr unsigned CHECK_THREADS = 8;

Result<void> check_file(std::size_t file_number, ChunkBoard& board, std::deque<FileAssembly>& files,
                        std::vector<std::uint8_t>& buffer) {
  FileAssembly& file = files[file_number];
  const std::uint64_t kept = file.part().kept_bytes();
  const std::vector<ChunkRef>& chunks = file.entry().chunks;
  for (std::size_t index = 0; index < chunks.size(); ++index) {
    const ChunkRef& chunk = chunks[index];
    const std::uint64_t offset = file.offset(index);
    if (offset >= kept) break;
    if (chunk.size > kept - offset || !is_chunk_size(chunk.size) || file.holds(index)) continue;
    // Through the assembly, never the ".part" itself: another thread's
    // delivery may complete the file and close its handle meanwhile.
    if (!file.read_chunk(index, buffer)) continue;
    if (chunk_id(buffer) != chunk.hash) continue;
    if (auto marked = file.found(index, buffer); !marked) return marked;
    // Its other places get it from here; one found again elsewhere is only marked.
    if (auto claimed = board.claim(chunk.hash)) {
      if (auto delivered = deliver(*claimed, buffer, files); !delivered) return delivered;
    }
  }
  return {};
}

}  // namespace

Result<void> take_from_leftover_parts(ChunkBoard& board, std::deque<FileAssembly>& files,
                                     std::size_t first_file) {
  std::vector<std::size_t> resumed;
  for (std::size_t i = first_file; i < files.size(); ++i) {
    if (files[i].part().kept_bytes() > 0) resumed.push_back(i);
  }
  const auto check = [&](std::size_t item, unsigned) -> Result<void> {
    thread_local std::vector<std::uint8_t> buffer;
    return check_file(resumed[item], board, files, buffer);
  };
  // A thread the system refused only makes the check slower: the others (or
  // this thread) check its files too.
  return std::move(share_items(threads_for(CHECK_THREADS, resumed.size()), resumed.size(), check).result);
}

}  // namespace quellan
