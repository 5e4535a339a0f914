#include "install/place_files.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "files/thread_pool.hpp"

namespace quellan {

namespace {

// Flushes wait on the disk, not on a processor: more threads than cores
// still help the disk see more of the batch at once.
constexpr unsigned FLUSH_THREADS = 8;

Result<void> flush_all(std::span<AtomicWriter> batch) {
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(FLUSH_THREADS, batch.size()));
  ShareOutcome outcome =
      share_items(threads, batch.size(), [&](std::size_t i, unsigned) { return batch[i].flush(); });
  // A thread the system refused only makes the flushes slower: the others
  // (or this thread) did its share.
  return std::move(outcome.result);
}

// Flushes each distinct folder of the batch once.
Result<void> sync_folders(std::span<AtomicWriter> batch) {
  std::set<FileIdentity> synced;
  for (const AtomicWriter& writer : batch) {
    auto folder = writer.folder().identity();
    if (!folder) return std::move(folder).error();
    if (!synced.insert(*folder).second) continue;
    if (auto done = writer.folder().sync(); !done) return done;
  }
  return {};
}

}  // namespace

Result<void> place_files(std::span<AtomicWriter> batch) {
  if (auto flushed = flush_all(batch); !flushed) return flushed;
  for (AtomicWriter& writer : batch) {
    // Flushed above: commit renames and closes.
    if (auto committed = writer.commit(); !committed) return committed;
  }
  return sync_folders(batch);
}

}  // namespace quellan
