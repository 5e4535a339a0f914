#include "patch/src/chunk/fastcdc.hpp"

#include <algorithm>
#include <array>

#include "patch/src/chunk/gear_table.hpp"

namespace quellan {

namespace {

// The loop below takes two bytes per step. The fingerprint at an even
// position is kept shifted left by one bit: it is built from the gear table
// shifted left by one and tested against the masks shifted left by one, which
// gives the same verdicts because every mask bit stays below bit 63. Adding
// the next byte's plain gear value then yields the plain fingerprint at the
// odd position, tested against the plain masks.
constexpr std::array<std::uint64_t, 256> make_gear_shifted() {
  std::array<std::uint64_t, 256> shifted{};
  for (std::size_t i = 0; i < shifted.size(); ++i) shifted[i] = GEAR_TABLE[i] << 1;
  return shifted;
}
constexpr std::array<std::uint64_t, 256> GEAR_SHIFTED = make_gear_shifted();

static_assert(MASK_S >> 62 == 0 && MASK_L >> 62 == 0, "a mask must survive a left shift by one");

// Scans positions [from, to) two at a time (both even) and returns the cut
// length at the first position whose fingerprint has no bit in common with
// `mask`, or 0 when there is none. `fingerprint` carries over to the next
// scan, so the normal point only switches masks.
template <std::uint64_t Mask>
std::uint64_t scan(const std::uint8_t* bytes, std::uint64_t from, std::uint64_t to,
                   std::uint64_t& fingerprint) {
  constexpr std::uint64_t mask_shifted = Mask << 1;
  std::uint64_t fp = fingerprint;
  for (std::uint64_t i = from; i < to; i += 2) {
    const std::uint64_t even_gear = GEAR_SHIFTED[bytes[i]];
    const std::uint64_t base = fp << 2;
    // Both fingerprints come straight from `base`, so the chain that carries
    // from one step to the next is one shift and one add.
    const std::uint64_t at_even = base + even_gear;
    fp = base + (even_gear + GEAR_TABLE[bytes[i + 1]]);
    if ((at_even & mask_shifted) == 0) [[unlikely]] return i;
    if ((fp & Mask) == 0) [[unlikely]] return i + 1;
  }
  fingerprint = fp;
  return 0;
}

// The length of the chunk that starts `bytes`, of `n` bytes remaining.
std::uint64_t cut_length(const std::uint8_t* bytes, std::uint64_t n) {
  if (n <= MIN_CHUNK_SIZE) return n;
  const std::uint64_t limit = std::min(n, MAX_CHUNK_SIZE);
  const std::uint64_t normal = std::min(n, AVG_CHUNK_SIZE);
  // Only whole pairs of positions are examined: when a bound is odd, its
  // last position is examined under the next mask or not at all.
  const std::uint64_t normal_end = normal & ~std::uint64_t{1};
  const std::uint64_t limit_end = limit & ~std::uint64_t{1};

  // Positions before MIN_CHUNK_SIZE are never examined: a cut there would
  // make a chunk below the minimum.
  std::uint64_t fingerprint = 0;
  if (std::uint64_t cut = scan<MASK_S>(bytes, MIN_CHUNK_SIZE, normal_end, fingerprint)) return cut;
  if (std::uint64_t cut = scan<MASK_L>(bytes, normal_end, limit_end, fingerprint)) return cut;
  return limit;
}

}  // namespace

ChunkCuts::iterator::iterator(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
  cut_.length = cut_length(bytes_.data(), bytes_.size());
}

ChunkCuts::iterator& ChunkCuts::iterator::operator++() {
  cut_.offset += cut_.length;
  cut_.length = cut_length(bytes_.data() + cut_.offset, bytes_.size() - cut_.offset);
  return *this;
}

}  // namespace quellan
