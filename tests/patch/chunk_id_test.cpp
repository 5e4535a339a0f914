#include "patch/src/chunk/chunk_id.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "seeded_bytes.hpp"

namespace quellan {
namespace {

// The input pattern of BLAKE3's published test vectors: byte i is i % 251.
std::vector<std::uint8_t> vector_input(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  return bytes;
}

struct KnownDigest {
  std::size_t length;
  const char* id;
};

// Lengths at BLAKE3's block (64 bytes) and chunk (1024 bytes) boundaries and
// across several tree levels, checked with `b3sum`.
constexpr KnownDigest KNOWN_DIGESTS[] = {
    {0, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
    {1, "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213"},
    {63, "e9bc37a594daad83be9470df7f7b3798297c3d834ce80ba85d6e207627b7db7b"},
    {64, "4eed7141ea4a5cd4b788606bd23f46e212af9cacebacdc7d1f4c6dc7f2511b98"},
    {65, "de1e5fa0be70df6d2be8fffd0e99ceaa8eb6e8c93a63f2d8d1c30ecb6b263dee"},
    {1023, "10108970eeda3eb932baac1428c7a2163b0e924c9a9e25b35bba72b28f70bd11"},
    {1024, "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7"},
    {1025, "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444"},
    {2048, "e776b6028c7cd22a4d0ba182a8bf62205d2ef576467e838ed6f2529b85fba24a"},
    {2049, "5f4d72f40d7a5f82b15ca2b2e44b1de3c2ef86c426c95c1af0b6879522563030"},
    {3073, "7124b49501012f81cc7f11ca069ec9226cecb8a2c850cfe644e327d22d3e1cd3"},
    {8193, "bab6c09cb8ce8cf459261398d2e7aef35700bf488116ceb94a36d0f5f1b7bc3b"},
    {16385, "1dabe216be2578830263b049de1639f39f05a4da616b9b78c7a5e4e41662fd1f"},
    {31744, "62b6960e1a44bcc1eb1a611a8d6235b6b4b78f32e7abc4fb4c6cdcce94895c47"},
    {102400, "bc3e3d41a1146b069abffad3c0d44860cf664390afce4d9661f7902e7943e085"},
};

TEST(ChunkId, MatchesKnownBlake3Digests) {
  for (const KnownDigest& known : KNOWN_DIGESTS) {
    SCOPED_TRACE(known.length);
    EXPECT_EQ(chunk_id(vector_input(known.length)), known.id);
  }
}

TEST(ChunkId, DigestsLargeInputsAsBlake3Does) {
  // 4 MiB and 2 MiB of zero bytes: the ids of the chunks of a run of zeros.
  EXPECT_EQ(chunk_id(std::vector<std::uint8_t>(4'194'304)),
            "04e52cd2da6a0e1f338b0078369130d96585c1de65057da5dd1283b12fb853e1");
  EXPECT_EQ(chunk_id(std::vector<std::uint8_t>(2'097'152)),
            "8ac83f8ce09d064b023ab3c15880b02f2686cd1817fd25915b8153316ee059f8");
}

TEST(ChunkId, IsSixtyFourLowerCaseHexCharacters) {
  for (std::uint64_t seed = 1; seed <= 16; ++seed) {
    const std::string id = chunk_id(testing::seeded_bytes(seed * 97, seed));
    SCOPED_TRACE(id);
    EXPECT_EQ(id.size(), 64u);
    EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    }));
  }
}

TEST(IsChunkId, AcceptsExactly64LowerCaseHexCharacters) {
  struct Row {
    std::string text;
    bool is_id;
  };
  const Row rows[] = {
      {std::string(64, 'a'), true},
      {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", true},
      {chunk_id({}), true},
      {std::string(63, 'a'), false},
      {std::string(65, 'a'), false},
      {std::string(64, 'A'), false},
      {std::string(63, 'a') + "A", false},
      {std::string(63, 'a') + "g", false},
      {std::string(63, 'a') + "/", false},
      {std::string(63, 'a') + ".", false},
      {"../" + std::string(61, 'a'), false},
      {"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(is_chunk_id(row.text), row.is_id);
  }
}

TEST(ChunkHasher, PiecesGiveTheIdOfTheWhole) {
  const std::vector<std::uint8_t> bytes = testing::seeded_bytes(300'001, 7);
  const std::string whole = chunk_id(bytes);
  // Piece sizes that split BLAKE3's blocks and chunks unevenly, and one larger
  // than the input.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{1024},
                                  std::size_t{4097}, std::size_t{65536}, bytes.size() + 1}) {
    SCOPED_TRACE(piece);
    ChunkHasher hasher;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      hasher.update(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
    }
    EXPECT_EQ(hasher.finish(), whole);
  }
}

TEST(ChunkHasher, FinishCanBeRepeatedAndHashingGoesOn) {
  const std::vector<std::uint8_t> bytes = vector_input(2049);
  ChunkHasher hasher;
  EXPECT_EQ(hasher.finish(), KNOWN_DIGESTS[0].id);
  hasher.update(std::span(bytes).first(1024));
  EXPECT_EQ(hasher.finish(), hasher.finish());
  EXPECT_EQ(hasher.finish(), "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7");
  hasher.update(std::span(bytes).subspan(1024));
  EXPECT_EQ(hasher.finish(), "5f4d72f40d7a5f82b15ca2b2e44b1de3c2ef86c426c95c1af0b6879522563030");
}

}  // namespace
}  // namespace quellan
