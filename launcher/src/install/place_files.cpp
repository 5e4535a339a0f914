#include "install/place_files.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "files/thread_pool.hpp"

namespace quellan {

namespace {

// Flushes wait on the disk, not on a processor: more threads than cores
// still help the disk see more of the files at once.
constexpr unsigned FLUSH_THREADS = 8;

Result<void> flush_all(std::deque<FileAssembly>& files) {
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(FLUSH_THREADS, files.size()));
  ShareOutcome outcome =
      share_items(threads, files.size(), [&](std::size_t i, unsigned) { return files[i].part().flush(); });
  // A thread the system refused only makes the flushes slower: the others
  // (or this thread) did its share.
  return std::move(outcome.result);
}

// Flushes each distinct folder once.
Result<void> sync_folders(const std::deque<FileAssembly>& files) {
  std::set<const DirHandle*> synced;
  for (const FileAssembly& file : files) {
    const DirHandle& folder = file.part().folder();
    if (!synced.insert(&folder).second) continue;
    if (auto done = folder.sync(); !done) return done;
  }
  return {};
}

}  // namespace

Result<void> place_files(std::deque<FileAssembly>& files) {
  if (auto flushed = flush_all(files); !flushed) return flushed;
  for (FileAssembly& file : files) {
    if (auto committed = file.part().commit(); !committed) return committed;
  }
  return sync_folders(files);
}

}  // namespace quellan
