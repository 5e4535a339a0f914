#include "install/chunk_download.hpp"

#include <algorithm>
#include <atomic>

#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/chunk/fastcdc.hpp"
#include "files/decompress.hpp"
#include "files/thread_pool.hpp"
#include "install/staged_chunks.hpp"
#include "patch/src/remote_layout.hpp"

namespace quellan {

namespace {

// What the download threads share besides the list of chunks.
struct SharedState {
  const DirHandle& staging;
  const Fetcher& fetcher;
  const ProgressSink& progress;
  std::uint64_t total;
  std::atomic<std::uint64_t> done{0};
};

EngineError corrupted(const ChunkRef& chunk) {
  return EngineError::message("chunk {} arrived corrupted", {chunk.hash});
}

// Fetches, decodes, verifies and stages one chunk.
Result<void> stage_chunk(const ChunkRef& chunk, SharedState& state) {
  std::vector<std::uint8_t> content;
  {
    auto body = state.fetcher.fetch(chunk_location(chunk.hash));
    if (!body) return std::move(body).error();
    auto decoded = decode_chunk(*body, chunk);
    if (!decoded) return std::move(decoded).error();
    content = std::move(decoded).value();
  }  // the compressed body is released here
  // Only verified bytes are ever written, and a hash that verifies is 64
  // lower-case hex digits, a plain file name.
  return stage(state.staging, chunk.hash, content);
}

// Stages one chunk, then reports the bytes staged so far.
Result<void> download_one(const ChunkRef& chunk, SharedState& state) {
  if (auto staged = stage_chunk(chunk, state); !staged) return staged;
  const std::uint64_t sum = state.done.fetch_add(chunk.size) + chunk.size;
  state.progress(sum, state.total);
  return {};
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_chunk(std::span<const std::uint8_t> payload,
                                               const ChunkRef& chunk) {
  // A manifest may claim any size: the decoder's limit is what a chunk can hold.
  const std::uint64_t limit = std::min(chunk.size, MAX_CHUNK_SIZE);
  auto content = decompress(payload, limit);
  if (!content) return content;
  // Past the limit is an overrun, even where the manifest claims that length.
  if (content->size() > limit || content->size() != chunk.size) return corrupted(chunk);
  if (chunk_id(*content) != chunk.hash) return corrupted(chunk);
  return content;
}

Result<void> download_chunks(std::vector<const ChunkRef*> chunks,
                             const DirHandle& staging, const Fetcher& fetcher,
                             const ProgressSink& progress, std::uint64_t total) {
  SharedState state{staging, fetcher, progress, total};
  // Each chunk is taken once; a thread that fails takes no more, the others
  // go on, so everything that can be fetched is staged for the next run.
  // Taken from the end of the list, as the engine always has: the order is
  // otherwise free, and it decides which chunks race for the last bytes of a
  // nearly full disk (the disk-full tests expect some to be staged).
  const auto download_item = [&](std::size_t item, unsigned) {
    return download_one(*chunks[chunks.size() - 1 - item], state);
  };
  ShareOutcome outcome = share_items(DOWNLOAD_THREADS, chunks.size(), download_item);
  if (!outcome.result) return std::move(outcome.result).error();
  if (outcome.start_failure) {
    // The threads that did start staged every chunk, but a thread the system
    // refused is a fault the run reports rather than hides.
    return EngineError::message("failed to start a download thread: {}", {*outcome.start_failure});
  }
  return {};
}

}  // namespace quellan
