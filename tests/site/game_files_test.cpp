/*
 * Builds small game folders in scratch directories and checks what list_game_files returns for
 * them. Each test writes files, lists the root, and checks that the result is ok before reading
 * any entry. Entries are matched by position, so the tests fix the sort order as well as the paths
 * and sizes. A root that is a file or does not exist must give an error, not an empty list.
 */
#include "game_files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "patch/src/error.hpp"
#include "scratch_dir.hpp"

namespace quellan::site {
namespace {

namespace fs = std::filesystem;

// Parent folders come first because an ofstream creates none. Binary mode stops Windows from
// turning a newline into two bytes, which would change the sizes.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(GameFilesTest, ListsEveryRegularFileBelowTheRootSortedByManifestPath) {
  testing::ScratchDir dir;
  const fs::path game = dir.path() / "game";
  write_file(game / "zeta.bin", "zz");
  write_file(game / "bin" / "game", "program");
  write_file(game / "data" / "levels" / "one.pak", std::string(1000, 'x'));
  write_file(game / "Alpha.txt", "");
  fs::create_directories(game / "empty" / "below");  // publishes nothing

  // "game/" lists as "game".
  const Result<std::vector<GameFile>> files = list_game_files(game / "");
  ASSERT_TRUE(files.ok()) << render_error(files.error());
  struct Expected {
    std::string manifest_path;
    std::uint64_t size;
  };
  // Upper-case letters sort before lower-case ones, so Alpha.txt precedes bin/game. An empty file
  // is still listed, with size 0.
  const std::vector<Expected> expected = {
      {"Alpha.txt", 0}, {"bin/game", 7}, {"data/levels/one.pak", 1000}, {"zeta.bin", 2}};
  // Stops the test on a wrong count, since the loop below indexes both lists.
  ASSERT_EQ(files->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].manifest_path);
    EXPECT_EQ((*files)[i].manifest_path, expected[i].manifest_path);
    EXPECT_EQ((*files)[i].size, expected[i].size);
    // Asks whether both paths reach the same file, so a different spelling, such as a doubled
    // separator, does not matter.
    EXPECT_TRUE(fs::equivalent((*files)[i].disk_path, game / fs::path(expected[i].manifest_path)));
  }
}

TEST(GameFilesTest, NamesOutsideAsciiKeepTheirUtf8Text) {
  testing::ScratchDir dir;
  const fs::path game = dir.path() / "game";
  const std::string name = "d\xC3\xA9j\xC3\xA0 vu/\xE6\x97\xA5\xE6\x9C\xAC.txt";  // "déjà vu/日本.txt"
  // A path built from char8_t text is read as UTF-8 on every platform; from a plain string,
  // Windows would use its narrow code page.
  write_file(game / fs::path(std::u8string(name.begin(), name.end())), "x");
  const Result<std::vector<GameFile>> files = list_game_files(game);
  ASSERT_TRUE(files.ok()) << render_error(files.error());
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ(files->front().manifest_path, name);
  EXPECT_EQ(files->front().size, 1u);
}

TEST(GameFilesTest, ARootThatIsNoFolderFails) {
  testing::ScratchDir dir;
  write_file(dir.path() / "file", "x");
  for (const fs::path& root : {dir.path() / "file", dir.path() / "missing"}) {
    SCOPED_TRACE(root.generic_string());
    const Result<std::vector<GameFile>> files = list_game_files(root);
    ASSERT_FALSE(files.ok());
    EXPECT_NE(render_error(files.error()).find("is not a directory"), std::string::npos);
  }
}

}  // namespace
}  // namespace quellan::site
