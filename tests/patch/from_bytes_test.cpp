/*
 * Tests how FileEntry::from_bytes describes a file: its path, digest, size, executable flag and
 * chunk list. Fixed digests pin the results for empty and all-zero input. Seeded bytes then tie
 * the chunk list back to the file, chunk by chunk.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/manifest.hpp"
#include "seeded_bytes.hpp"

namespace quellan {
namespace {

constexpr const char* EMPTY_ID = "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262";

TEST(FileEntryFromBytes, EmptyFileHasNoChunks) {
  const FileEntry entry = FileEntry::from_bytes("bin/game", {}, true);
  EXPECT_EQ(entry.path, "bin/game");
  EXPECT_EQ(entry.hash, EMPTY_ID);
  EXPECT_EQ(entry.size, 0u);
  EXPECT_TRUE(entry.executable);
  EXPECT_TRUE(entry.chunks.empty());
}

TEST(FileEntryFromBytes, NamesTheFileAndEachChunkByItsDigest) {
  // Digests of 10 MiB, 4 MiB and 2 MiB of zeros, checked with `b3sum`.
  const FileEntry entry =
      FileEntry::from_bytes("data\\zeros.pak", std::vector<std::uint8_t>(10'485'760), false);
  EXPECT_EQ(entry.path, "data\\zeros.pak");
  EXPECT_EQ(entry.hash, "75e674ae3dd00cf6d8ac6273a2c784304cda304ac0c7af595a007dc9500bde6d");
  EXPECT_EQ(entry.size, 10'485'760u);
  EXPECT_FALSE(entry.executable);
  // Zeros are cut only at the maximum size, so 10,485,760 bytes give 4,194,304 twice and a rest of
  // 2,097,152. Equal chunks are listed again, not merged.
  const ChunkRef four_mib{"04e52cd2da6a0e1f338b0078369130d96585c1de65057da5dd1283b12fb853e1",
                          4'194'304};
  const ChunkRef two_mib{"8ac83f8ce09d064b023ab3c15880b02f2686cd1817fd25915b8153316ee059f8",
                         2'097'152};
  EXPECT_EQ(entry.chunks, (std::vector<ChunkRef>{four_mib, four_mib, two_mib}));
}

TEST(FileEntryFromBytes, ChunksAreTheFilesBytesInOrder) {
  const std::vector<std::uint8_t> bytes = testing::seeded_bytes(9'000'001, 11);
  const FileEntry entry = FileEntry::from_bytes("a.bin", bytes, false);
  EXPECT_EQ(entry.hash, chunk_id(bytes));
  EXPECT_EQ(entry.size, bytes.size());
  // With a single chunk the loop below would only compare the whole file with itself.
  ASSERT_GT(entry.chunks.size(), 1u);
  std::uint64_t offset = 0;
  for (const ChunkRef& chunk : entry.chunks) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(chunk.hash, chunk_id(std::span(bytes).subspan(offset, chunk.size)));
    offset += chunk.size;
  }
  // The sizes must cover the file to its end; matching digests alone would not show a missing last
  // chunk.
  EXPECT_EQ(offset, bytes.size());
}

}  // namespace
}  // namespace quellan
