/*
 * Streams a file once and builds its manifest entry on the way: each chunk gets its id, feeds the
 * whole-file hash, is offered to the consumer and is then recorded. The span from next() lasts
 * only until the following call, so a chunk's bytes are used up within one turn of the loop. A
 * failure returns early and drops the partial entry.
 */
#include "files/file_describer.hpp"

#include <utility>

#include "files/file_chunker.hpp"
#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/path_text.hpp"

namespace quellan {

Result<FileEntry> describe_file(const std::filesystem::path& disk_path, std::string manifest_path,
                                bool executable, const ChunkConsumer& consume,
                                const ReadProgress& progress) {
  const auto cannot_read = [&] { return "cannot read " + path_text(disk_path); };
  auto chunker = add_context(FileChunker::open(disk_path), cannot_read);
  if (!chunker) return std::move(chunker).error();

  FileEntry entry;
  entry.path = std::move(manifest_path);
  entry.executable = executable;
  ChunkHasher file_hasher;
  std::uint64_t reported = 0;  // bytes read that `progress` has been told of
  for (;;) {
    auto bytes = add_context(chunker->next(), cannot_read);
    if (!bytes) return std::move(bytes).error();
    // One read can bring in several chunks, so progress is told only on turns where the chunker
    // read more.
    if (progress && chunker->bytes_read() != reported) {
      progress(chunker->bytes_read() - reported);
      reported = chunker->bytes_read();
    }
    if (bytes->empty()) break;
    const ChunkRef chunk{chunk_id(*bytes), bytes->size()};
    file_hasher.update(*bytes);
    if (consume) {
      if (Result<void> consumed = consume(chunk, *bytes); !consumed) return std::move(consumed).error();
    }
    entry.chunks.push_back(chunk);
    entry.size += chunk.size;
  }
  // An empty file leaves the loop on its first turn, with no chunks, size 0 and the hash of no
  // bytes.
  entry.hash = file_hasher.finish();
  return entry;
}

}  // namespace quellan
