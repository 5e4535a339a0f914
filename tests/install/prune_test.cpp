#include "install/prune.hpp"

#include <gtest/gtest.h>

#include "temp_dir.hpp"
#include "test_site.hpp"
#include "tree_state.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::to_bytes;
using testing::tree;

std::vector<FileEntry> entries(std::initializer_list<const char*> paths) {
  std::vector<FileEntry> out;
  for (const char* path : paths) out.push_back(FileEntry{path, "", 0, false, {}});
  return out;
}

TEST(PruneDir, KeepsListedFilesAndRemovesEverythingElse) {
  testing::TempDir tmp;
  const fs::path game = tmp / "game";
  for (const char* file : {"bin/game", "data/a.pak", "data/old.pak", "stray.txt", "bin/game.part",
                           "empty/deeper/also.tmp", "Data/a.pak"}) {
    testing::write_file(game / file, to_bytes("x"));
  }
  fs::create_directories(game / "vacant" / "nested");
  const auto listed = entries({"bin/game", "data/a.pak"});
  auto expected = expected_paths(listed, game);
  ASSERT_TRUE(expected.ok());
  ASSERT_TRUE(prune_dir(game, *expected).ok());
  EXPECT_EQ(tree(game), (std::vector<std::string>{"bin/", "bin/game", "data/", "data/a.pak"}));
}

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

TEST(PruneDir, ExpectedPathsRefuseAPathThatLeaves) {
  testing::TempDir tmp;
  auto expected = expected_paths(entries({"ok", "../escape"}), tmp.path());
  ASSERT_FALSE(expected.ok());
  EXPECT_EQ(render_error(expected.error()), "manifest path ../escape leaves the install directory");
}

TEST(PruneDir, MissingDirectoryIsTheSystemsError) {
  testing::TempDir tmp;
  auto pruned = prune_dir(tmp / "absent", {});
  ASSERT_FALSE(pruned.ok());
  EXPECT_EQ(render_error(pruned.error()), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quellan
