#include "patch/src/chunk/fastcdc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <ranges>
#include <span>
#include <string>
#include <vector>

#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/chunk/gear_table.hpp"
#include "seeded_bytes.hpp"

namespace quellan {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Cuts = std::vector<ChunkCut>;

static_assert(std::ranges::forward_range<ChunkCuts>);

constexpr std::uint64_t MiB = 1'048'576;

Cuts cuts_of(std::span<const std::uint8_t> bytes) {
  Cuts cuts;
  for (const ChunkCut cut : split_chunks(bytes)) cuts.push_back(cut);
  return cuts;
}

std::vector<std::uint64_t> lengths_of(const Cuts& cuts) {
  std::vector<std::uint64_t> lengths;
  for (const ChunkCut& cut : cuts) lengths.push_back(cut.length);
  return lengths;
}

// The cut rule as plainly as it can be written: one position per step, the
// mask chosen per position. The chunker under test takes two positions per
// step and must cut exactly here.
std::uint64_t reference_cut_length(std::span<const std::uint8_t> bytes) {
  const std::uint64_t n = bytes.size();
  if (n <= MIN_CHUNK_SIZE) return n;
  const std::uint64_t limit = std::min(n, MAX_CHUNK_SIZE);
  const std::uint64_t normal = n < AVG_CHUNK_SIZE ? n : AVG_CHUNK_SIZE;
  std::uint64_t fingerprint = 0;
  for (std::uint64_t i = MIN_CHUNK_SIZE; i < limit / 2 * 2; ++i) {
    fingerprint = (fingerprint << 1) + GEAR_TABLE[bytes[i]];
    const std::uint64_t mask = i < normal / 2 * 2 ? MASK_S : MASK_L;
    if ((fingerprint & mask) == 0) return i;
  }
  return limit;
}

Cuts reference_cuts(std::span<const std::uint8_t> bytes) {
  Cuts cuts;
  for (std::uint64_t offset = 0; offset < bytes.size();) {
    const std::uint64_t length = reference_cut_length(bytes.subspan(offset));
    cuts.push_back({offset, length});
    offset += length;
  }
  return cuts;
}

// Every cut rule must hold these, whatever the bytes.
void expect_well_formed(const Cuts& cuts, std::uint64_t input_size) {
  std::uint64_t next = 0;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    SCOPED_TRACE("cut " + std::to_string(i));
    EXPECT_EQ(cuts[i].offset, next);
    EXPECT_GT(cuts[i].length, 0u);
    EXPECT_LE(cuts[i].length, MAX_CHUNK_SIZE);
    if (i + 1 < cuts.size()) {
      EXPECT_GE(cuts[i].length, MIN_CHUNK_SIZE);
    }
    next = cuts[i].offset + cuts[i].length;
  }
  EXPECT_EQ(next, input_size);
}

struct SizeCase {
  const char* name;
  Bytes bytes;
  std::vector<std::uint64_t> lengths;
};

TEST(SplitChunks, CutsInputsOfTheseSizesSo) {
  const std::vector<SizeCase> cases = {
      {"empty input: no cuts", {}, {}},
      {"one byte", testing::seeded_bytes(1, 1), {1}},
      {"the minimum: one cut", testing::seeded_bytes(MIN_CHUNK_SIZE, 2), {MIN_CHUNK_SIZE}},
      {"one past the minimum: no position is examined", testing::seeded_bytes(MIN_CHUNK_SIZE + 1, 3),
       {MIN_CHUNK_SIZE + 1}},
      {"10 MiB of zeros: maximum-size chunks and a shorter last one", Bytes(10 * MiB, 0),
       {MAX_CHUNK_SIZE, MAX_CHUNK_SIZE, 2 * MiB}},
      {"a run of 0x01", Bytes(2 * MAX_CHUNK_SIZE + MIN_CHUNK_SIZE, 0x01),
       {MAX_CHUNK_SIZE, MAX_CHUNK_SIZE, MIN_CHUNK_SIZE}},
      {"a run of 0x5a", Bytes(MAX_CHUNK_SIZE + 1, 0x5a), {MAX_CHUNK_SIZE, 1}},
      {"a run of 0xff", Bytes(MAX_CHUNK_SIZE + MAX_CHUNK_SIZE / 2, 0xff),
       {MAX_CHUNK_SIZE, MAX_CHUNK_SIZE / 2}},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Cuts cuts = cuts_of(c.bytes);
    EXPECT_EQ(lengths_of(cuts), c.lengths);
    expect_well_formed(cuts, c.bytes.size());
  }
}

// Random bytes cut at positions of both parities, before and after the normal
// point and at the maximum; input sizes sit at every bound of the rule ±1.
TEST(SplitChunks, CutsRandomBytesExactlyAsTheRuleReadsOneByteAtATime) {
  const std::uint64_t sizes[] = {
      MIN_CHUNK_SIZE + 2, MIN_CHUNK_SIZE + 3, AVG_CHUNK_SIZE - 1, AVG_CHUNK_SIZE,
      AVG_CHUNK_SIZE + 1, MAX_CHUNK_SIZE - 1, MAX_CHUNK_SIZE, MAX_CHUNK_SIZE + 1,
      3 * MAX_CHUNK_SIZE + 12'345, 40 * MiB + 1};
  std::uint64_t seed = 100;
  for (const std::uint64_t size : sizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    const Bytes bytes = testing::seeded_bytes(size, ++seed);
    const Cuts cuts = cuts_of(bytes);
    EXPECT_EQ(cuts, reference_cuts(bytes));
    expect_well_formed(cuts, size);
  }
}

// Fills bytes [at - 7, at] so that the fingerprint at `at`, after the bytes
// before it (which the caller leaves zero), has no bit in common with `meets`
// and, when `misses` is not 0, some bit in common with `misses`.
void plant_fingerprint(Bytes& bytes, std::uint64_t at, std::uint64_t meets,
                       std::uint64_t misses) {
  std::uint64_t before = 0;
  for (std::uint64_t i = MIN_CHUNK_SIZE; i + 7 < at; ++i) before = (before << 1) + GEAR_TABLE[bytes[i]];
  testing::SplitMix64 generator(at ^ meets ^ misses);
  for (;;) {
    const std::uint64_t candidate = generator.next();
    std::uint64_t fingerprint = before;
    for (int k = 7; k >= 0; --k) {
      fingerprint = (fingerprint << 1) + GEAR_TABLE[(candidate >> (8 * k)) & 0xff];
    }
    if ((fingerprint & meets) != 0 || (misses != 0 && (fingerprint & misses) == 0)) continue;
    for (int k = 7; k >= 0; --k) {
      bytes[at - static_cast<std::uint64_t>(k)] = static_cast<std::uint8_t>(candidate >> (8 * k));
    }
    return;
  }
}

struct PlantedCase {
  const char* name;
  std::uint64_t size;     // of the input, zeros but for the planted bytes
  std::uint64_t at;       // position whose fingerprint is planted
  std::uint64_t meets;    // mask the fingerprint there has no bit in common with
  std::uint64_t misses;   // mask it does have a bit in common with (0: either)
  std::uint64_t first_cut_length;
};

// A run of zeros never meets a mask, so a fingerprint planted in one decides
// where the first cut falls.
TEST(SplitChunks, CutsWhereThePlantedFingerprintMeetsTheMaskOfItsPosition) {
  constexpr std::uint64_t BIG = 2 * MAX_CHUNK_SIZE;
  constexpr std::uint64_t ODD = AVG_CHUNK_SIZE + 1'001;
  constexpr std::uint64_t SHORT_ODD = MIN_CHUNK_SIZE + 5'001;
  constexpr std::uint64_t SHORT_EVEN = MIN_CHUNK_SIZE + 5'000;
  const PlantedCase cases[] = {
      {"even position before the normal point", BIG, MIN_CHUNK_SIZE + 2'000, MASK_S, 0,
       MIN_CHUNK_SIZE + 2'000},
      {"odd position before the normal point", BIG, MIN_CHUNK_SIZE + 1'001, MASK_S, 0,
       MIN_CHUNK_SIZE + 1'001},
      {"last position under MaskS", BIG, AVG_CHUNK_SIZE - 1, MASK_S, 0, AVG_CHUNK_SIZE - 1},
      {"MaskL alone does not cut before the normal point", BIG, AVG_CHUNK_SIZE - 1, MASK_L,
       MASK_S, MAX_CHUNK_SIZE},
      {"first position under MaskL", BIG, AVG_CHUNK_SIZE, MASK_L, MASK_S, AVG_CHUNK_SIZE},
      {"last position before the maximum", BIG, MAX_CHUNK_SIZE - 1, MASK_L, 0,
       MAX_CHUNK_SIZE - 1},
      {"odd remainder: its last byte is never examined", ODD, ODD - 1, MASK_S, 0, ODD},
      {"odd remainder: the byte before its last is", ODD, ODD - 2, MASK_L, MASK_S, ODD - 2},
      {"short odd remainder: its last byte is never examined", SHORT_ODD, SHORT_ODD - 1, MASK_S,
       0, SHORT_ODD},
      {"short odd remainder: MaskS to its end", SHORT_ODD, SHORT_ODD - 2, MASK_L, MASK_S,
       SHORT_ODD},
      {"short odd remainder: cut by MaskS", SHORT_ODD, SHORT_ODD - 2, MASK_S, 0, SHORT_ODD - 2},
      {"short even remainder: its last byte is examined", SHORT_EVEN, SHORT_EVEN - 1, MASK_S, 0,
       SHORT_EVEN - 1},
  };
  for (const PlantedCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes(c.size, 0);
    plant_fingerprint(bytes, c.at, c.meets, c.misses);
    ASSERT_EQ(reference_cut_length(bytes), c.first_cut_length);  // the plant worked
    const Cuts cuts = cuts_of(bytes);
    ASSERT_FALSE(cuts.empty());
    EXPECT_EQ(cuts.front(), (ChunkCut{0, c.first_cut_length}));
    EXPECT_EQ(cuts, reference_cuts(bytes));
  }
}

struct EditCase {
  const char* name;
  std::uint64_t at;
  std::uint64_t removed;
  std::uint64_t inserted;
};

// The point of content-defined cuts: after an edit, cuts before it stay put
// and those after it soon fall on the same bytes again, so only the chunks
// around the edit change their ids.
TEST(SplitChunks, CutsStayPutAroundAnEdit) {
  const Bytes original = testing::seeded_bytes(24 * MiB, 42);
  const Cuts before = cuts_of(original);
  const EditCase cases[] = {
      {"100 bytes inserted", 9 * MiB + 123, 0, 100},
      {"one byte inserted", 17 * MiB, 0, 1},
      {"4097 bytes removed", 5 * MiB + 7, 4'097, 0},
      {"a byte replaced", 12 * MiB, 1, 1},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes edited(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(c.at));
    const Bytes insertion = testing::seeded_bytes(c.inserted, c.at);
    edited.insert(edited.end(), insertion.begin(), insertion.end());
    edited.insert(edited.end(), original.begin() + static_cast<std::ptrdiff_t>(c.at + c.removed),
                  original.end());
    const Cuts after = cuts_of(edited);
    expect_well_formed(after, edited.size());

    const std::int64_t shift = static_cast<std::int64_t>(c.inserted) - static_cast<std::int64_t>(c.removed);
    std::size_t kept = 0;
    for (const ChunkCut& cut : before) {
      const bool ends_before_edit = cut.offset + cut.length <= c.at;
      const ChunkCut moved{cut.offset + static_cast<std::uint64_t>(shift), cut.length};
      const ChunkCut expected = ends_before_edit ? cut : moved;
      if (std::find(after.begin(), after.end(), expected) != after.end()) {
        ++kept;
      } else {
        EXPECT_FALSE(ends_before_edit) << "a cut before the edit moved: " << cut.offset;
      }
    }
    // Only the chunk holding the edit, and at most the one after it before
    // the cuts fall in step again, may change.
    EXPECT_GE(kept + 2, before.size());
  }
}

TEST(SplitChunks, CanBeWalkedMoreThanOnce) {
  const Bytes bytes = testing::seeded_bytes(9 * MiB, 5);
  const ChunkCuts cuts = split_chunks(bytes);
  auto first = cuts.begin();
  auto copy = first;
  ++first;
  EXPECT_EQ((*copy).offset, 0u);
  EXPECT_EQ((*first).offset, (*copy).length);
  EXPECT_EQ(std::ranges::distance(cuts), std::ranges::distance(split_chunks(bytes)));
  EXPECT_EQ(cuts_of(bytes), cuts_of(bytes));
}

}  // namespace
}  // namespace quellan
