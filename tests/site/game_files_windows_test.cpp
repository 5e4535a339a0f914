// A Windows folder has no execute bits. (Wine makes no symbolic link or
// junction, so the refusal of reparse points is not tested here.)
#include <gtest/gtest.h>

#include <fstream>

#include "game_files.hpp"
#include "scratch_dir.hpp"

namespace quellan::site {
namespace {

namespace fs = std::filesystem;

TEST(GameFilesWindowsTest, NoFileOfAWindowsFolderIsAProgramByItself) {
  testing::ScratchDir dir;
  const fs::path game = dir.path() / "game";
  fs::create_directories(game / "bin");
  std::ofstream(game / "bin" / "game.exe") << "MZ";
  std::ofstream(game / "run.cmd") << "@echo off\r\n";
  const Result<std::vector<GameFile>> files = list_game_files(game);
  ASSERT_TRUE(files.ok()) << render_error(files.error());
  ASSERT_EQ(files->size(), 2u);
  for (const GameFile& file : *files) {
    SCOPED_TRACE(file.manifest_path);
    EXPECT_FALSE(file.executable);
  }
}

}  // namespace
}  // namespace quellan::site
