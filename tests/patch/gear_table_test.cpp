#include "chunk/gear_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quellan {
namespace {

TEST(GearTable, HoldsThePublishersKnownEntries) {
  EXPECT_EQ(GEAR_TABLE[0], 0x3B5D3C7D207E37DCu);
  EXPECT_EQ(GEAR_TABLE[1], 0x784D68BA91123086u);
  EXPECT_EQ(GEAR_TABLE[2], 0xCD52880F882E7298u);
  EXPECT_EQ(GEAR_TABLE[3], 0xEACF8E4E19FDCCA7u);
  EXPECT_EQ(GEAR_TABLE[255], 0xAABD2B2A451504E1u);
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
