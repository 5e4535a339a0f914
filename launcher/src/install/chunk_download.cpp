#include "install/chunk_download.hpp"

#include <algorithm>
#include <atomic>

#include "files/thread_pool.hpp"
#include "install/byte_budget.hpp"
#include "install/decode_buffers.hpp"
#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/chunk/fastcdc.hpp"
#include "patch/src/remote_layout.hpp"

namespace quellan {

namespace {

EngineError corrupted(const ChunkRef& chunk) {
  return EngineError::message("chunk {} arrived corrupted", {chunk.hash});
}

}  // namespace

Result<std::span<const std::uint8_t>> decode_chunk(std::span<const std::uint8_t> payload,
                                                   const ChunkRef& chunk, DecodeBuffer& buffer) {
  // A manifest may claim any size: the decoder's limit is what a chunk can hold.
  const std::uint64_t limit = std::min(chunk.size, MAX_CHUNK_SIZE);
  auto content = decompress(payload, limit, buffer);
  if (!content) return content;
  // Past the limit is an overrun, even where the manifest claims that length.
  if (content->size() > limit || content->size() != chunk.size) return corrupted(chunk);
  if (chunk_id(*content) != chunk.hash) return corrupted(chunk);
  return content;
}

Result<void> download_chunks(std::span<const ChunkRef* const> chunks, const Fetcher& fetcher,
                             const ProgressSink& progress, std::uint64_t total, const ChunkReceiver& receive) {
  std::atomic<std::uint64_t> done{0};
  ByteBudget in_flight(IN_FLIGHT_BYTES);
  DecodeBuffers buffers(DECODE_BUFFERS);
  const auto download_one = [&](std::size_t item, unsigned) -> Result<void> {
    const ChunkRef& chunk = *chunks[item];
    {
      // A manifest may claim any size: no chunk holds more than MAX_CHUNK_SIZE.
      const BudgetShare share(in_flight, std::min(chunk.size, MAX_CHUNK_SIZE));
      auto body = fetcher.fetch(chunk_location(chunk.hash));
      if (!body) return std::move(body).error();
      auto lease = buffers.lend();
      auto content = decode_chunk(*body, chunk, lease.buffer());
      if (!content) return std::move(content).error();
      body->clear();
      body->shrink_to_fit();  // the compressed body goes before the bytes are written
      if (auto received = receive(item, *content); !received) return received;
    }
    const std::uint64_t sum = done.fetch_add(chunk.size) + chunk.size;
    progress(sum, total);
    return {};
  };
  ShareOutcome outcome = share_items(DOWNLOAD_THREADS, chunks.size(), download_one);
  if (!outcome.result) return std::move(outcome.result).error();
  if (outcome.start_failure) {
    // The threads that did start received every chunk, but a thread the
    // system refused is a fault the run reports rather than hides.
    return EngineError::message("failed to start a download thread: {}", {*outcome.start_failure});
  }
  return {};
}

}  // namespace quellan
