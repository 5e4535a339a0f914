/*
 * Compresses chunks on worker threads and writes each to the store folder under its id. add()
 * copies a chunk into a bounded queue, work() takes it out, compresses and writes it, and finish()
 * waits for the workers, then flushes the folder once. The queue, the totals and the failure share
 * one mutex, and one condition variable wakes both producers and workers. After a failure add()
 * refuses chunks and the workers only empty the queue.
 */
#include "chunk_store_writer.hpp"

#include <zstd.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "files/write_atomic.hpp"
#include "patch/src/path_text.hpp"

namespace quellan::site {

namespace {

// Chunks waiting per worker: enough that a worker never waits for the
// reading thread between two chunks, few enough to bound memory.
constexpr std::size_t QUEUED_PER_THREAD = 2;

using CompressionContext = std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)>;

EngineError compress_error(const std::string& id, std::string_view detail) {
  return EngineError::message("cannot compress chunk {}: {}", {id, detail});
}

// The chunk as one frame whose header carries its content size.
Result<void> compress(ZSTD_CCtx* context, int level, const std::string& id,
                      std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
  // The worst-case size leaves room for input that does not shrink; the buffer is cut to the real
  // size afterwards.
  out.resize(ZSTD_compressBound(bytes.size()));
  std::size_t result = ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
  if (!ZSTD_isError(result)) {
    result = ZSTD_compress2(context, out.data(), out.size(), bytes.data(), bytes.size());
  }
  if (ZSTD_isError(result)) return compress_error(id, ZSTD_getErrorName(result));
  out.resize(result);
  return {};
}

}  // namespace

// Zero threads counts as one. With 4 threads the queue holds 8 chunks, with 0 or 1 it holds 2.
ChunkStoreWriter::ChunkStoreWriter(std::filesystem::path store, int level, unsigned threads,
                                   const ThreadStarter& start)
    : store_(std::move(store)),
      level_(level),
      queue_limit_(QUEUED_PER_THREAD * std::max(1U, threads)),
      workers_(std::max(1U, threads), [this](unsigned) { work(); }, start) {
  if (workers_.started() == 0) {
    // Nothing would ever take a chunk from the queue: refuse them all at once.
    std::lock_guard lock(mutex_);
    failure_.emplace(0, EngineError::message("failed to start a chunk writing thread: {}",
                                             {workers_.start_failure().value_or("")}));
  }
}

ChunkStoreWriter::~ChunkStoreWriter() { stop_workers(); }

Result<void> ChunkStoreWriter::add(const std::string& id, std::span<const std::uint8_t> bytes) {
  std::unique_lock lock(mutex_);
  // A failure also ends the wait, so a producer facing a full queue learns of it.
  changed_.wait(lock, [&] { return queue_.size() < queue_limit_ || failure_.has_value(); });
  if (failure_) return failure_->second;
  // The bytes are copied, so the caller may reuse its buffer once add() returns. The index records
  // the order of adding.
  queue_.push_back({next_index_++, id, {bytes.begin(), bytes.end()}});
  lock.unlock();
  changed_.notify_all();
  return {};
}

ChunkStoreTotals ChunkStoreWriter::totals() const {
  std::lock_guard lock(mutex_);
  return totals_;
}

Result<ChunkStoreTotals> ChunkStoreWriter::finish() {
  stop_workers();
  // The workers are joined by now, so failure_ and totals_ are read without the mutex.
  if (failure_) return failure_->second;
  if (totals_.chunks > 0) {
    Result<void> synced =
        add_context(sync_directory(store_), [&] { return "cannot write " + path_text(store_); });
    if (!synced) return std::move(synced).error();
  }
  return totals_;
}

void ChunkStoreWriter::work() {
  CompressionContext context(ZSTD_createCCtx(), &ZSTD_freeCCtx);
  std::vector<std::uint8_t> compressed;
  for (;;) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !queue_.empty() || closing_; });
    // Closing alone does not end a worker: chunks still queued are taken first.
    if (queue_.empty()) return;  // closing and nothing left
    Job job = std::move(queue_.front());
    queue_.pop_front();
    // Read under the same lock as the pop, so a chunk is skipped only if a failure was recorded
    // before it was taken.
    const bool skip = failure_.has_value();
    lock.unlock();
    changed_.notify_all();  // room in the queue
    if (skip) continue;     // the publish fails anyway; drain without work

    Result<void> done = context ? compress(context.get(), level_, job.id, job.bytes, compressed)
                                : compress_error(job.id, "no memory for a compression context");
    if (done) {
      // One directory flush in finish() covers every chunk.
      const std::filesystem::path path = store_ / job.id;
      done = add_context(write_atomic(path, compressed, FileMode::Regular, DirectorySync::Later),
                         [&] { return "cannot write " + path_text(path); });
    }
    if (!done) {
      record_failure(job.index, std::move(done).error());
      continue;
    }
    lock.lock();
    totals_.chunks += 1;
    totals_.bytes += job.bytes.size();
    totals_.compressed_bytes += compressed.size();
  }
}

void ChunkStoreWriter::record_failure(std::uint64_t index, EngineError error) {
  {
    std::lock_guard lock(mutex_);
    // The lowest index wins, whatever the thread timing. Chunks are taken in index order, so if 5
    // fails first, 3 is already with a worker and its failure still replaces that of 5.
    if (!failure_ || index < failure_->first) failure_.emplace(index, std::move(error));
  }
  changed_.notify_all();  // wake a blocked add()
}

void ChunkStoreWriter::stop_workers() {
  {
    // Set under the mutex, so a worker cannot miss the change between testing its condition and
    // going to sleep.
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  workers_.join();
}

}  // namespace quellan::site
