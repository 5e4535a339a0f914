// prune_dir and symbolic links (POSIX only: Wine makes none; the Windows
// reparse point cases are in the file layer's tests).
#include <gtest/gtest.h>

#include "install/prune.hpp"
#include "temp_dir.hpp"
#include "test_site.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::to_bytes;

TEST(PruneDir, NeverRemovesTheDirectoryItselfNorFollowsLinks) {
  testing::TempDir tmp;
  const fs::path game = tmp / "game";
  const fs::path outside = tmp / "outside";
  testing::write_file(outside / "precious", to_bytes("keep me"));
  fs::create_directories(game);
  fs::create_directory_symlink(outside, game / "link-to-dir");
  fs::create_symlink(outside / "precious", game / "link-to-file");
  fs::create_symlink(tmp / "nowhere", game / "dangling");

  ASSERT_TRUE(prune_dir(game, {}).ok());
  EXPECT_TRUE(fs::is_directory(game));
  EXPECT_TRUE(fs::is_empty(game));
  EXPECT_EQ(testing::read_file(outside / "precious"), to_bytes("keep me"));
}

}  // namespace
}  // namespace quellan
