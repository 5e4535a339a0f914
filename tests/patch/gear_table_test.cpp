#include "patch/src/chunk/gear_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "patch/src/chunk/chunk_id.hpp"

namespace quellan {
namespace {

TEST(GearTable, HoldsThePublishersKnownEntries) {
  EXPECT_EQ(GEAR_TABLE[0], 0x3B5D3C7D207E37DCu);
  EXPECT_EQ(GEAR_TABLE[1], 0x784D68BA91123086u);
  EXPECT_EQ(GEAR_TABLE[2], 0xCD52880F882E7298u);
  EXPECT_EQ(GEAR_TABLE[3], 0xEACF8E4E19FDCCA7u);
  EXPECT_EQ(GEAR_TABLE[255], 0xAABD2B2A451504E1u);
}

// Every entry, also in a clean clone without the publisher's file: the BLAKE3
// digest of the 256 values as little-endian 8-byte words, taken with b3sum
// from the publisher's table.
TEST(GearTable, MatchesTheDigestOfThePublishersTable) {
  std::vector<std::uint8_t> bytes;
  for (std::uint64_t value : GEAR_TABLE) {
    for (int shift = 0; shift < 64; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  EXPECT_EQ(chunk_id(bytes), "9af822d1e10df25d0157a43ccd0a73b56d1c1d0a5d77acb4e6e979522d0fe149");
}

TEST(GearTable, HasNoRepeatedValue) {
  std::vector<std::uint64_t> sorted(GEAR_TABLE.begin(), GEAR_TABLE.end());
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

// The publisher's table, one "0x" value a line, byte 0 first, sits beside the
// repository in a developer's checkout; a clean clone has only the copy above.
TEST(GearTable, EqualsThePublishersTableWhereItIsAvailable) {
  const std::filesystem::path published =
      std::filesystem::path(QUELLAN_SOURCE_DIR) / ".." / "shared" / "fastcdc-gear-table.txt";
  std::ifstream in(published);
  if (!in) GTEST_SKIP() << "no " << published;
  std::vector<std::uint64_t> values;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) values.push_back(std::stoull(line, nullptr, 16));
  }
  EXPECT_TRUE(std::equal(values.begin(), values.end(), GEAR_TABLE.begin(), GEAR_TABLE.end()));
}

}  // namespace
}  // namespace quellan
