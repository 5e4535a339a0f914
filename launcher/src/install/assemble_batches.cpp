#include "install/assemble_batches.hpp"

#include <atomic>
#include <optional>
#include <vector>

#include "files/thread_pool.hpp"
#include "install/assemble.hpp"
#include "install/make_room.hpp"
#include "install/place_files.hpp"

namespace quellan {

namespace {

// Assembly hashes what it copies, so it waits on a processor as much as on
// the disk: a few threads keep both busy.
constexpr unsigned ASSEMBLY_THREADS = 4;

// One past the last item of the batch that starts at `first`.
std::size_t batch_end(std::span<const WorkItem> work, std::size_t first) {
  std::size_t end = first;
  std::uint64_t bytes = 0;
  while (end < work.size() && end - first < BATCH_FILES) {
    const std::uint64_t size = work[end].entry->size;
    if (end > first && (size > BATCH_BYTES || bytes > BATCH_BYTES - size)) break;
    bytes += size;
    ++end;
  }
  return end;
}

// Assembles the batch's files side by side, then places them together.
Result<void> assemble_batch(std::span<const WorkItem> batch, const DirHandle& dir,
                            const DirHandle& staging) {
  std::vector<std::optional<AtomicWriter>> built(batch.size());
  std::vector<std::optional<EngineError>> failures(batch.size());
  std::atomic<bool> failed{false};
  const auto build = [&](std::size_t i, unsigned) -> Result<void> {
    if (failed.load()) return {};  // the batch is lost anyway
    auto writer = assemble(batch[i], dir, staging);
    if (writer) {
      built[i].emplace(std::move(writer).value());
    } else {
      failures[i].emplace(std::move(writer).error());
      failed.store(true);
    }
    return {};
  };
  // A thread the system refused only makes assembly slower: the others (or
  // this thread) build its files too.
  static_cast<void>(share_items(threads_for(ASSEMBLY_THREADS, batch.size()), batch.size(), build));
  for (std::optional<EngineError>& failure : failures) {
    if (failure) return std::move(*failure);
  }
  std::vector<AtomicWriter> writers;
  writers.reserve(batch.size());
  for (std::optional<AtomicWriter>& writer : built) writers.push_back(std::move(*writer));
  return place_files(writers);
}

}  // namespace

Result<void> assemble_in_batches(std::span<const WorkItem> work, const DirHandle& dir,
                                 const std::filesystem::path& dir_path,
                                 const ExpectedPaths& expected, const DirHandle& staging) {
  for (std::size_t first = 0; first < work.size();) {
    const std::size_t end = batch_end(work, first);
    const std::span<const WorkItem> batch = work.subspan(first, end - first);
    for (const WorkItem& item : batch) {
      if (auto made = make_room(item, dir, dir_path, expected); !made) return made;
    }
    if (auto placed = assemble_batch(batch, dir, staging); !placed) return placed;
    first = end;
  }
  return {};
}

}  // namespace quellan
