#include "install/chunk_download.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/chunk/fastcdc.hpp"
#include "files/decompress.hpp"
#include "files/write_atomic.hpp"
#include "patch/src/remote_layout.hpp"

namespace quellan {

namespace {

// The chunks still to fetch; the lock is held only to take one.
class ChunkQueue {
 public:
  explicit ChunkQueue(std::vector<const ChunkRef*> chunks) : chunks_(std::move(chunks)) {}

  const ChunkRef* take() {
    std::lock_guard lock(mutex_);
    if (chunks_.empty()) return nullptr;
    const ChunkRef* last = chunks_.back();
    chunks_.pop_back();
    return last;
  }

 private:
  std::mutex mutex_;
  std::vector<const ChunkRef*> chunks_;
};

struct SharedState {
  ChunkQueue& queue;
  const std::filesystem::path& staging;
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
  return write_atomic(state.staging / chunk.hash, content);
}

Result<void> download_thread(SharedState& state) {
  while (const ChunkRef* chunk = state.queue.take()) {
    if (auto staged = stage_chunk(*chunk, state); !staged) return staged;
    const std::uint64_t sum = state.done.fetch_add(chunk->size) + chunk->size;
    state.progress(sum, state.total);
  }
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
                             const std::filesystem::path& staging, const Fetcher& fetcher,
                             const ProgressSink& progress, std::uint64_t total) {
  ChunkQueue queue(std::move(chunks));
  SharedState state{queue, staging, fetcher, progress, total};

  std::vector<std::optional<Result<void>>> outcomes(DOWNLOAD_THREADS);
  std::vector<std::thread> threads;
  threads.reserve(DOWNLOAD_THREADS);
  for (unsigned i = 0; i < DOWNLOAD_THREADS; ++i) {
    try {
      threads.emplace_back([&state, &outcome = outcomes[i]] { outcome = download_thread(state); });
    } catch (const std::system_error& e) {
      // A thread that cannot start fails its slot; the started ones still finish.
      outcomes[i] = EngineError::message("failed to start a download thread: {}", {e.what()});
    }
  }
  for (std::thread& thread : threads) thread.join();

  for (auto& outcome : outcomes) {
    if (outcome && !outcome->ok()) return std::move(*outcome).error();
  }
  return {};
}

}  // namespace quellan
