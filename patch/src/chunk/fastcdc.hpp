// The chunk rule: where a file is cut into chunks. FastCDC (2020 form: gear
// fingerprint, cut-point skipping up to the minimum size, normalised chunking
// at level 1). A boundary depends only on the bytes since the previous one,
// so after an insertion or deletion the cuts soon fall on the same bytes as
// before and most chunks keep their ids. The publisher and the launcher must
// cut identically; nothing here may change without changing both.
//
// Cutting never fails and allocates nothing: split_chunks borrows the bytes
// and produces the cuts one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

namespace quellan {

inline constexpr std::uint64_t MIN_CHUNK_SIZE = 262'144;    // 256 KiB
inline constexpr std::uint64_t AVG_CHUNK_SIZE = 1'048'576;  // 1 MiB
inline constexpr std::uint64_t MAX_CHUNK_SIZE = 4'194'304;  // 4 MiB

// True for a length a chunk can have: at most MAX_CHUNK_SIZE. A launcher
// decodes no chunk past that, so a manifest listing a longer one cannot be
// installed.
[[nodiscard]] constexpr bool is_chunk_size(std::uint64_t size) { return size <= MAX_CHUNK_SIZE; }

// Normalised chunking, level 1, for a 1 MiB average: a harder mask (more
// one-bits) before the normal point, an easier one from it on.
inline constexpr std::uint64_t MASK_S = 0x0000'D917'6753'7000;  // 21 one-bits
inline constexpr std::uint64_t MASK_L = 0x0000'D917'0753'7000;  // 19 one-bits

// One chunk of a cut sequence: the position of its first byte in the input
// and its number of bytes.
struct ChunkCut {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;

  friend bool operator==(const ChunkCut&, const ChunkCut&) = default;
};

// The cuts of one input, in input order, without gap or overlap, together
// covering the input. Every cut but the last is at least MIN_CHUNK_SIZE
// long, every cut at most MAX_CHUNK_SIZE; an empty input has no cuts.
// A forward range over borrowed bytes: the bytes must outlive it and its
// iterators. Each step computes the next cut on demand.
class ChunkCuts {
 public:
  class iterator {
   public:
    using iterator_concept = std::forward_iterator_tag;
    using iterator_category = std::forward_iterator_tag;
    using value_type = ChunkCut;
    using difference_type = std::ptrdiff_t;

    iterator() = default;

    ChunkCut operator*() const { return cut_; }
    iterator& operator++();
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }

    // Iterators of one range are equal when they stand at the same cut.
    friend bool operator==(const iterator& a, const iterator& b) {
      return a.cut_.offset == b.cut_.offset;
    }
    friend bool operator==(const iterator& it, std::default_sentinel_t) {
      return it.cut_.length == 0;
    }

   private:
    friend class ChunkCuts;
    explicit iterator(std::span<const std::uint8_t> bytes);

    std::span<const std::uint8_t> bytes_;
    ChunkCut cut_;  // the current cut; length 0 once past the last
  };

  explicit ChunkCuts(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  [[nodiscard]] iterator begin() const { return iterator(bytes_); }
  [[nodiscard]] std::default_sentinel_t end() const { return std::default_sentinel; }

 private:
  std::span<const std::uint8_t> bytes_;
};

// The cuts of `bytes`, computed one by one as the range is walked.
[[nodiscard]] inline ChunkCuts split_chunks(std::span<const std::uint8_t> bytes) {
  return ChunkCuts(bytes);
}

}  // namespace quellan
