// Compresses new chunks and writes them into a site's chunk store on every
// core. The publish thread hands over each chunk that the store lacks; worker
// threads compress it as one Zstandard frame (with its content size in the
// header) and write it atomically under its id. The queue between them is
// bounded, so memory stays at a few chunks per thread however large the game.
// The workers are a fixed ThreadPool: one the system refuses leaves its share
// to the others, and a writer with no worker at all refuses every chunk.
#pragma once

#include <condition_variable>
#include <deque>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/thread_pool.hpp"
#include "patch/src/error.hpp"

namespace quellan::site {

struct ChunkStoreTotals {
  std::uint64_t chunks = 0;             // chunks written
  std::uint64_t bytes = 0;              // their uncompressed bytes
  std::uint64_t compressed_bytes = 0;   // their bytes as written
};

class ChunkStoreWriter {
 public:
  // Starts `threads` workers (at least one) that write into `store`, an
  // existing directory, compressing at zstd level `level`. Never throws for
  // a thread the system cannot start: when none starts, add() and finish()
  // fail with "failed to start a chunk writing thread: {system's text}".
  // Tests pass a starter that refuses threads.
  ChunkStoreWriter(std::filesystem::path store, int level, unsigned threads,
                   const ThreadStarter& start = start_system_thread);
  ChunkStoreWriter(const ChunkStoreWriter&) = delete;
  ChunkStoreWriter& operator=(const ChunkStoreWriter&) = delete;
  // Waits for the workers if finish() was not called.
  ~ChunkStoreWriter();

  // Queues a copy of a chunk's bytes under its id; blocks while the queue is
  // full. Fails at once, queueing nothing, once any chunk has failed, so the
  // publish stops reading early (or when no worker could be started).
  [[nodiscard]] Result<void> add(const std::string& id, std::span<const std::uint8_t> bytes);

  // What has been written so far (for progress).
  [[nodiscard]] ChunkStoreTotals totals() const;

  // Waits until every queued chunk is written and the workers have ended,
  // then flushes the store directory so the new names are on stable storage.
  // Returns the totals, or a chunk's failure ("cannot write {path}: ..." or
  // "cannot compress chunk {id}: ..."); of several, the earliest queued.
  [[nodiscard]] Result<ChunkStoreTotals> finish();

 private:
  struct Job {
    std::uint64_t index = 0;  // order of add(), to pick the earliest failure
    std::string id;
    std::vector<std::uint8_t> bytes;
  };

  void work();
  void record_failure(std::uint64_t index, EngineError error);
  void stop_workers();

  std::filesystem::path store_;
  int level_;
  std::size_t queue_limit_;

  mutable std::mutex mutex_;  // guards everything below it
  std::condition_variable changed_;
  std::deque<Job> queue_;  // taken from the front
  std::uint64_t next_index_ = 0;
  bool closing_ = false;
  ChunkStoreTotals totals_;
  std::optional<std::pair<std::uint64_t, EngineError>> failure_;

  // Last, so that everything the workers use exists before they start.
  ThreadPool workers_;
};

}  // namespace quellan::site
