/*
 * Exercises pruning of an install directory down to the files a manifest lists. Each case that
 * prunes real files builds a tree in a temporary directory, turns manifest entries into a set of
 * paths with expected_paths, and hands that set to prune_dir for the same directory. The remaining
 * cases cover the two ways this fails: a listed path that escapes, and a directory that does not
 * exist.
 */
#include "install/prune.hpp"

#include <gtest/gtest.h>

#include "system_error_text.hpp"
#include "temp_dir.hpp"
#include "test_site.hpp"
#include "tree_state.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::to_bytes;
using testing::tree;

// Builds entries that differ only in their path; the other fields are the same fillers throughout.
std::vector<FileEntry> entries(std::initializer_list<const char*> paths) {
  std::vector<FileEntry> out;
  for (const char* path : paths) out.push_back(FileEntry{path, "", 0, false, {}});
  return out;
}

TEST(PruneDir, KeepsListedFilesAndRemovesEverythingElse) {
  testing::TempDir tmp;
  const fs::path game = tmp / "game";
  // The strays include a ".part" beside a kept file and "Data/a.pak", which differs from a listed
  // path only in case.
  for (const char* file : {"bin/game", "data/a.pak", "data/old.pak", "stray.txt", "bin/game.part",
                           "empty/deeper/also.tmp", "Data/a.pak"}) {
    testing::write_file(game / file, to_bytes("x"));
  }
  // Directories without a single file must go too, nested ones included.
  fs::create_directories(game / "vacant" / "nested");
  const auto listed = entries({"bin/game", "data/a.pak"});
  auto expected = expected_paths(listed, game);
  ASSERT_TRUE(expected.ok());
  ASSERT_TRUE(prune_dir(game, *expected).ok());
  EXPECT_EQ(tree(game), (std::vector<std::string>{"bin/", "bin/game", "data/", "data/a.pak"}));
}

// The path rule accepts a manifest path with empty or inner "." components;
// its file lands where the file system resolves it, and must stay there.
struct SpellingCase {
  const char* listed;   // the manifest path as written
  const char* dir;      // the install directory, as the engine was given it
  const char* on_disk;  // where the file system puts the listed file
};

const SpellingCase SPELLING_CASES[] = {
    {"a/b", "game", "a/b"},
    {"a/./b", "game", "a/b"},
    {"a//b", "game", "a/b"},
    {"a/b/", "game", "a/b"},
    {"a/././b", "game", "a/b"},
    {"a/.//./b//", "game", "a/b"},
    {"x//y/./z", "game", "x/y/z"},
    {"a/b", "game/", "a/b"},
    {"a/./b", "game/./", "a/b"},
    {"f", "game//", "f"},
};

// Comparing paths as plain text would fail here: "a/./b" is listed but the file is found as "a/b",
// so it would be removed as a stray.
TEST(PruneDir, KeepsAListedFileHoweverItsPathIsSpelled) {
  for (const SpellingCase& row : SPELLING_CASES) {
    SCOPED_TRACE(std::string(row.listed) + " below " + row.dir);
    testing::TempDir tmp;
    const fs::path dir = tmp / row.dir;
    testing::write_file(tmp / "game" / row.on_disk, to_bytes("listed"));
    // The stray proves that pruning really ran, so a kept file is not just the result of nothing
    // being removed.
    testing::write_file(tmp / "game" / "a" / "stray", to_bytes("unlisted"));
    auto expected = expected_paths(entries({row.listed}), dir);
    ASSERT_TRUE(expected.ok()) << render_error(expected.error());
    ASSERT_TRUE(prune_dir(dir, *expected).ok());
    EXPECT_EQ(testing::read_file(tmp / "game" / row.on_disk), to_bytes("listed"));
    EXPECT_FALSE(fs::exists(tmp / "game" / "a" / "stray"));
  }
}

TEST(PruneDir, ExpectedPathsRefuseAPathThatLeaves) {
  testing::TempDir tmp;
  // One escaping path refuses the whole list, even with a good one before it.
  auto expected = expected_paths(entries({"ok", "../escape"}), tmp.path());
  ASSERT_FALSE(expected.ok());
  EXPECT_EQ(render_error(expected.error()), "manifest path ../escape leaves the install directory");
}

TEST(PruneDir, MissingDirectoryIsTheSystemsError) {
  testing::TempDir tmp;
  // An absent directory is reported as an error, not taken as already pruned, even when nothing is
  // expected in it.
  auto pruned = prune_dir(tmp / "absent", {});
  ASSERT_FALSE(pruned.ok());
  EXPECT_EQ(render_error(pruned.error()), test::system_error_text("No such file or directory (os error 2)", 2));
}

}  // namespace
}  // namespace quellan
