// disk_space and blocks_for: the room left on a folder's file system, and
// what a file of some size takes of it.
#include "files/disk_space.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "open_folder.hpp"
#include "temp_dir.hpp"

namespace quellan {
namespace {

constexpr std::uint64_t MOST = std::numeric_limits<std::uint64_t>::max();

TEST(DiskSpace, TellsTheRoomOfAFolder) {
  testing::TempDir tmp;
  const auto space = disk_space(testing::open_folder(tmp.path()));
  ASSERT_TRUE(space.ok()) << render_error(space.error());
  EXPECT_GT(space->free, 0u);
  EXPECT_GT(space->block, 0u);
}

TEST(DiskSpace, BlocksForRoundsUpToWholeBlocks) {
  struct Row {
    std::uint64_t block;
    std::uint64_t size;
    std::uint64_t taken;
  };
  const Row rows[] = {
      {4096, 0, 0},
      {4096, 1, 4096},
      {4096, 4095, 4096},
      {4096, 4096, 4096},
      {4096, 4097, 8192},
      {4096, 10 * 4096 + 1, 11 * 4096},
      {512, 511, 512},
      {512, 513, 1024},
      {1, 0, 0},
      {1, 12345, 12345},
      // A size too large for whole blocks to be counted in 64 bits takes
      // everything there is, never wraps to less than the size.
      {4096, MOST - 4095, MOST - 4095},
      {4096, MOST - 4094, MOST},
      {4096, MOST, MOST},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.size) + " in blocks of " + std::to_string(row.block));
    EXPECT_EQ(blocks_for(row.size, DiskSpace{0, row.block}), row.taken);
  }
}

}  // namespace
}  // namespace quellan
