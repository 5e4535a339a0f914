/*
 * Puts a file together from chunks that arrive in any order while hashing it strictly in file
 * order. fill() writes a chunk and found() accepts one already there; both go through place(),
 * which marks it, starts write-back of completed windows and lets one thread at a time advance the
 * hash. The mutex is dropped around fill()'s writes and the hashing, so writers_ and hashing_
 * record that work for the other threads. finished() gives the verdict once the chunks are in.
 */
#include "install/file_assembly.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "files/write_atomic.hpp"

namespace quellan {

namespace {

// A file is handed to write-back a window of this size at a time, as soon as
// every chunk in the window is in place: large pieces, in any order, written
// out while the run goes on with other work.
constexpr std::uint64_t WRITEBACK_WINDOW = 8u << 20;
// Chunks are read back for hashing in pieces of this size.
constexpr std::size_t READ_BACK_BLOCK = 1u << 20;

// One block per thread, allocated on first use and reused for later files; the next read-back on
// the same thread overwrites it.
std::span<std::uint8_t> read_back_buffer() {
  thread_local const std::unique_ptr<std::uint8_t[]> buffer =
      std::make_unique_for_overwrite<std::uint8_t[]>(READ_BACK_BLOCK);
  return {buffer.get(), READ_BACK_BLOCK};
}

}  // namespace

FileAssembly::FileAssembly(const FileEntry& entry, std::filesystem::path local, PartFile part)
    : entry_(entry),
      local_(std::move(local)),
      part_(std::move(part)),
      in_place_(entry.chunks.size(), 0),
      unfilled_(static_cast<std::size_t>((entry.size + WRITEBACK_WINDOW - 1) / WRITEBACK_WINDOW), 0) {
  offsets_.reserve(entry.chunks.size());
  std::uint64_t offset = 0;
  for (const ChunkRef& chunk : entry.chunks) {
    offsets_.push_back(offset);
    if (chunk.size > 0) {
      // A chunk counts in every window it touches. The -1 picks its last byte: 2 MiB at offset 7
      // MiB counts in windows 0 and 1, but 1 MiB there ends exactly at the boundary and counts in
      // window 0 alone.
      for (std::uint64_t w = offset / WRITEBACK_WINDOW; w <= (offset + chunk.size - 1) / WRITEBACK_WINDOW; ++w) {
        ++unfilled_[static_cast<std::size_t>(w)];
      }
    }
    offset += chunk.size;
  }
}

bool FileAssembly::holds(std::size_t index) const {
  const std::lock_guard lock(mutex_);
  return in_place_[index] != 0;
}

Result<void> FileAssembly::fill(std::size_t index, std::span<const std::uint8_t> bytes) {
  std::unique_lock lock(mutex_);
  if (in_place_[index] != 0) return {};
  // Counted before the lock is dropped, so no other thread closes the handle during this write.
  // Two threads may write the same chunk at once; place() then marks it only once.
  ++writers_;
  lock.unlock();
  Result<void> written = part_.write_at(offsets_[index], bytes);
  lock.lock();
  --writers_;
  // The chunk stays unmarked after a failed write, so a later fill() can try it again.
  if (!written) return written;
  return place(lock, index, bytes);
}

Result<void> FileAssembly::found(std::size_t index, std::span<const std::uint8_t> bytes) {
  std::unique_lock lock(mutex_);
  return place(lock, index, bytes);
}

Result<void> FileAssembly::place(std::unique_lock<std::mutex>& lock, std::size_t index,
                                 std::span<const std::uint8_t> bytes) {
  if (in_place_[index] == 0) {
    in_place_[index] = 1;
    write_back_windows_of(index);
    // Another thread hashing from next_ on takes this chunk in its turn.
    if (!hashing_ && index == next_) return hash_in_order(lock, index, bytes);
  }
  // A duplicate writer comes here too: it may be the last write that kept a fully hashed file's
  // handle open.
  release_when_done(lock);
  return {};
}

void FileAssembly::write_back_windows_of(std::size_t index) {
  const std::uint64_t size = entry_.chunks[index].size;
  if (size == 0) return;
  const std::uint64_t offset = offsets_[index];
  for (std::uint64_t w = offset / WRITEBACK_WINDOW; w <= (offset + size - 1) / WRITEBACK_WINDOW; ++w) {
    // Reaches zero once per window, because place() passes each chunk here only when first marking
    // it.
    if (--unfilled_[static_cast<std::size_t>(w)] > 0) continue;
    const std::uint64_t from = w * WRITEBACK_WINDOW;
    // The last window may be short: in a 20 MiB file, window 2 starts at 16 MiB and covers 4 MiB.
    part_.start_writeback(from, std::min(WRITEBACK_WINDOW, entry_.size - from));
  }
}

void FileAssembly::release_when_done(std::unique_lock<std::mutex>& lock) {
  // Tests that matches_ has a value, not that it is true: what matters is that no more hashing
  // will read the part.
  if (matches_ && writers_ == 0 && !released_) {
    released_ = true;
    part_.release_handle();
  }
  static_cast<void>(lock);
}

Result<void> FileAssembly::hash_in_order(std::unique_lock<std::mutex>& lock, std::size_t index,
                                         std::span<const std::uint8_t> bytes) {
  // Keeps hasher_ to this thread while the lock is free. If chunks 1 and 2 are in place when 0
  // lands, 0 is hashed from memory, then 1 and 2 from the part; chunks placed meanwhile are seen
  // when the loop tests again.
  hashing_ = true;
  Result<void> hashed;
  while (next_ < in_place_.size() && in_place_[next_] != 0) {
    const std::size_t current = next_;
    lock.unlock();
    if (current == index) {
      hasher_.update(bytes);
    } else {
      // Can read without the lock: the handle is closed only after matches_ is set, which waits
      // for this loop to end.
      hashed = hash_from_part(current);
    }
    lock.lock();
    if (!hashed) break;
    ++next_;
  }
  hashing_ = false;
  if (!hashed) return hashed;
  const bool complete = next_ == in_place_.size();
  if (complete) complete_hash();
  if (complete && !*matches_) return mismatch();
  release_when_done(lock);
  return {};
}

Result<void> FileAssembly::hash_from_part(std::size_t index) {
  const std::span<std::uint8_t> buffer = read_back_buffer();
  std::uint64_t offset = offsets_[index];
  std::uint64_t left = entry_.chunks[index].size;
  while (left > 0) {
    const std::span<std::uint8_t> piece = buffer.first(static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size())));
    if (auto read = part_.read_at(offset, piece); !read) return read;
    hasher_.update(piece);
    offset += piece.size();
    left -= piece.size();
  }
  return {};
}

Result<void> FileAssembly::read_chunk(std::size_t index, std::vector<std::uint8_t>& into) const {
  into.resize(static_cast<std::size_t>(entry_.chunks[index].size));
  const std::lock_guard lock(mutex_);
  // The lock is held through the read so that no other thread closes the handle midway.
  if (!released_) return part_.read_at(offsets_[index], into);
  // Closed once complete: read through a reader of its own.
  auto reader = part_.folder().open_file(part_name(part_.target()));
  if (!reader) return std::move(reader).error();
  reader->skip_to(offsets_[index]);
  auto got = reader->read(into);
  if (!got) return std::move(got).error();
  if (*got != into.size()) return EngineError::message("a read past the end of {}", {part_.target()});
  return {};
}

void FileAssembly::complete_hash() { matches_ = hasher_.finish() == entry_.hash; }

Result<void> FileAssembly::finished() {
  const std::lock_guard lock(mutex_);
  // A file of no chunks has nothing to wait for.
  if (in_place_.empty() && !matches_) complete_hash();
  // No value means some chunk was never hashed; false means the bytes differ. Both give the same
  // error.
  if (!matches_ || !*matches_) return mismatch();
  return {};
}

EngineError FileAssembly::mismatch() const {
  return EngineError::message("{} doesn't match its manifest", {entry_.path});
}

}  // namespace quellan
