// Compresses new chunks and writes them into a site's chunk store on every
// core. The publish thread hands over each chunk that the store lacks; worker
// threads compress it as one Zstandard frame (with its content size in the
// header) and write it atomically under its id. The queue between them is
// bounded, so memory stays at a few chunks per thread however large the game.
#pragma once

#include <condition_variable>
#include <deque>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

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
  // existing directory, compressing at zstd level `level`.
  ChunkStoreWriter(std::filesystem::path store, int level, unsigned threads);
  ChunkStoreWriter(const ChunkStoreWriter&) = delete;
  ChunkStoreWriter& operator=(const ChunkStoreWriter&) = delete;
  // Waits for the workers if finish() was not called.
  ~ChunkStoreWriter();

  // Queues a copy of a chunk's bytes under its id; blocks while the queue is
  // full. Fails at once, queueing nothing, once any chunk has failed, so the
  // publish stops reading early.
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

  std::vector<std::thread> workers_;
};

}  // namespace quellan::site
