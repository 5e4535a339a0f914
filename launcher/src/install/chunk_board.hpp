// The chunks a synchronisation needs, each once, with every place it goes:
// a chunk that several outdated files use, or one file several times, is
// found, cut or downloaded once and written to each of its places.
//
// Each needed chunk is claimed by exactly one source (a leftover ".part"
// that already holds it, an outdated file it is cut from, a file of this
// run that holds it already, or the download), which delivers its verified
// bytes to all its places. Files join the board in groups (those found
// outdated at a glance first, those found by hashing later).
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "install/file_assembly.hpp"
#include "install/survey.hpp"
#include "patch/src/error.hpp"
#include "patch/src/manifest.hpp"

namespace quellan {

// Chunk `index` of the work list's file number `file`.
struct ChunkPlace {
  std::size_t file;
  std::size_t index;
};

struct NeededChunk {
  const ChunkRef* chunk;
  std::vector<ChunkPlace> places;
};

// A chunk that a file already on the board holds at `place`.
struct HeldChunk {
  std::string_view id;
  ChunkPlace place;
};

class ChunkBoard {
 public:
  ChunkBoard() = default;
  ChunkBoard(const ChunkBoard&) = delete;
  ChunkBoard& operator=(const ChunkBoard&) = delete;

  // Puts every chunk of `work`'s files on the board, the files numbered from
  // `first_file` on, before anything is written for them. Fails with
  // "manifest names an invalid chunk id {} in {}" for an id that is not a
  // plain chunk id (it is never used further), and with "{} doesn't match
  // its manifest" for an entry whose chunk sizes do not add up to its size
  // (nothing is ever written past the size an entry promises); nothing is
  // added then. Returns the new files' chunks that an earlier file's chunk,
  // claimed before, already holds: one place each to copy them from. Not
  // while chunks are being claimed.
  [[nodiscard]] Result<std::vector<HeldChunk>> add(std::span<const WorkItem> work, std::size_t first_file);

  // The chunk `id` with its places, taken off the board, when it is needed
  // and no source has claimed it yet. Safe from several threads at once.
  [[nodiscard]] std::optional<NeededChunk> claim(std::string_view id);
  // Puts a claimed chunk back, for another source.
  void unclaim(NeededChunk chunk);
  // True once every needed chunk is claimed.
  [[nodiscard]] bool all_claimed() const { return unclaimed_.load() == 0; }
  // Every chunk nobody claimed, taken off the board, in the order of their
  // first places (file by file, front to back).
  [[nodiscard]] std::vector<NeededChunk> take_rest();

 private:
  std::mutex mutex_;  // guards needed_
  // Keyed by the manifest's own id texts, which outlive the board.
  std::unordered_map<std::string_view, NeededChunk> needed_;
  // Every id ever on the board, with its first place.
  std::unordered_map<std::string_view, ChunkPlace> first_places_;
  std::atomic<std::size_t> unclaimed_{0};
};

// Writes `bytes`, the verified content of `needed`'s chunk, to each of its
// places that does not hold it yet, and marks them placed. The first failure
// ends it: the operating system's error, or the file's mismatch when this
// completed a file that does not hash to its entry (FileAssembly::fill).
[[nodiscard]] Result<void> deliver(const NeededChunk& needed, std::span<const std::uint8_t> bytes,
                                   std::deque<FileAssembly>& files);

}  // namespace quellan
