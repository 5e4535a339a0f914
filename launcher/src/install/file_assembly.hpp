// One outdated file on its way in: its entry, its ".part", and which of its
// chunks already hold their verified bytes there.
//
// Chunks land in any order, from several threads. Each stretch of the file
// is handed to write-back as soon as its chunks are all in place, so the
// final flush finds little left to write. The file's hash is computed in
// file order as they land: the thread that fills the first chunk not yet
// hashed hashes it from the bytes it holds, then every later chunk already
// in place (read back from the ".part"), so each byte is hashed once for the
// file, and most of them while still in memory. Once the last chunk is
// hashed the file is known to match its entry or not, and its handle is
// closed (a run of many files keeps only the files still being filled open).
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "files/part_file.hpp"
#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/error.hpp"
#include "patch/src/manifest.hpp"

namespace quellan {

class FileAssembly {
 public:
  // `part` is the entry's ".part", entry.size bytes long. The entry's chunk
  // sizes must add up to its size.
  FileAssembly(const FileEntry& entry, std::filesystem::path local, PartFile part);
  FileAssembly(const FileAssembly&) = delete;
  FileAssembly& operator=(const FileAssembly&) = delete;

  [[nodiscard]] const FileEntry& entry() const { return entry_; }
  // The file's path below the install folder.
  [[nodiscard]] const std::filesystem::path& local() const { return local_; }
  [[nodiscard]] PartFile& part() { return part_; }
  [[nodiscard]] const PartFile& part() const { return part_; }
  // Where chunk `index` of the entry starts in the file.
  [[nodiscard]] std::uint64_t offset(std::size_t index) const { return offsets_[index]; }
  // Whether chunk `index` holds its bytes in the ".part" already.
  [[nodiscard]] bool holds(std::size_t index) const;

  // Writes `bytes`, the verified content of chunk `index`, to its place in
  // the ".part", unless it is in place already. Safe from several threads
  // at once. Fails with the operating system's error, when the read-back
  // for hashing fails, or with "{} doesn't match its manifest" (the
  // entry's path) when this completed the file and its bytes do not hash
  // to the entry's hash.
  [[nodiscard]] Result<void> fill(std::size_t index, std::span<const std::uint8_t> bytes);
  // The same for a chunk found in place already, holding `bytes`: nothing
  // is written.
  [[nodiscard]] Result<void> found(std::size_t index, std::span<const std::uint8_t> bytes);

  // Chunk `index`'s bytes as the ".part" holds them, read into `into`
  // (resized to the chunk's size), also once the handle is closed. Errors
  // are the operating system's.
  [[nodiscard]] Result<void> read_chunk(std::size_t index, std::vector<std::uint8_t>& into) const;

  // Success once every chunk is in place and the whole file hashed to its
  // entry's hash; "{} doesn't match its manifest" otherwise (a chunk never
  // placed included: that is a fault of the caller's, never seen).
  [[nodiscard]] Result<void> finished();

 private:
  // Hashes the chunks from `next_` on that are in place; `index` and `bytes`
  // are the caller's chunk, hashed from memory when its turn comes.
  // Marks chunk `index` in place and hashes what can be hashed now.
  [[nodiscard]] Result<void> place(std::unique_lock<std::mutex>& lock, std::size_t index,
                                   std::span<const std::uint8_t> bytes);
  [[nodiscard]] Result<void> hash_in_order(std::unique_lock<std::mutex>& lock, std::size_t index,
                                           std::span<const std::uint8_t> bytes);
  // Starts write-back of each window that chunk `index`, just placed, completes.
  void write_back_windows_of(std::size_t index);
  // Closes the handle once the file is complete and no write is under way.
  void release_when_done(std::unique_lock<std::mutex>& lock);
  [[nodiscard]] Result<void> hash_from_part(std::size_t index);
  void complete_hash();
  [[nodiscard]] EngineError mismatch() const;

  const FileEntry& entry_;
  std::filesystem::path local_;
  PartFile part_;
  std::vector<std::uint64_t> offsets_;

  mutable std::mutex mutex_;  // guards what follows
  std::vector<char> in_place_;
  std::size_t next_ = 0;  // the first chunk not hashed yet
  bool hashing_ = false;  // a thread is hashing from next_ on
  unsigned writers_ = 0;  // writes under way
  bool released_ = false;  // the handle is closed
  std::optional<bool> matches_;  // once every chunk is hashed
  std::vector<std::uint32_t> unfilled_;  // per write-back window: its chunks not yet in place
  ChunkHasher hasher_;  // used by the hashing thread only
};

}  // namespace quellan
