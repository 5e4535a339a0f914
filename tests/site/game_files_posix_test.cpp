// What only POSIX systems have in a game folder: execute bits, links and
// special files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "game_files.hpp"
#include "scratch_dir.hpp"

namespace quellan::site {
namespace {

namespace fs = std::filesystem;

// The listing is sorted by manifest path, not by creation, so data.bin is at index 0 and run.sh at
// index 1 although run.sh is written first.
TEST(GameFilesPosixTest, AnOwnerExecuteBitMakesAProgram) {
  testing::ScratchDir dir;
  const fs::path game = dir.path() / "game";
  fs::create_directories(game);
  std::ofstream(game / "run.sh") << "#!/bin/sh\n";
  std::ofstream(game / "data.bin") << "d";
  // Adding keeps the read and write bits the file was created with; the default option, replace,
  // would leave execute as its one permission. Setting the owner's bit alone shows that group and
  // other bits are not needed.
  fs::permissions(game / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
  const Result<std::vector<GameFile>> files = list_game_files(game);
  ASSERT_TRUE(files.ok()) << render_error(files.error());
  ASSERT_EQ(files->size(), 2u);
  EXPECT_FALSE((*files)[0].executable);  // data.bin
  EXPECT_TRUE((*files)[1].executable);   // run.sh
}

TEST(GameFilesPosixTest, LinksAndSpecialFilesAreRefusedWhereverTheyAre) {
  struct Row {
    const char* name;
    void (*make)(const fs::path& game);
    // Searched for as a substring, so the text around it may vary. In the rows for top-level
    // entries the leading slash shows that the message gives more of the path than the bare name.
    const char* message;
  };
  // The lambdas capture nothing, which lets them convert to plain function pointers. A failed
  // assertion in the fifo row returns from its lambda only, and the loop body goes on.
  const Row rows[] = {
      {"link to a file", [](const fs::path& game) { fs::create_symlink(game / "a.txt", game / "sub" / "l"); },
       "sub/l is a symbolic link; publish takes regular files only"},
      {"link to a folder", [](const fs::path& game) { fs::create_directory_symlink(game / "sub", game / "d"); },
       "/d is a symbolic link; publish takes regular files only"},
      {"dangling link", [](const fs::path& game) { fs::create_symlink(game / "none", game / "x"); },
       "/x is a symbolic link; publish takes regular files only"},
      {"fifo", [](const fs::path& game) { ASSERT_EQ(::mkfifo((game / "sub" / "p").c_str(), 0600), 0); },
       "sub/p is not a regular file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets its own folder; an entry left by an earlier row would be refused too and hide
    // what this row does.
    testing::ScratchDir dir;
    const fs::path game = dir.path() / "game";
    fs::create_directories(game / "sub");
    std::ofstream(game / "a.txt") << "a";
    row.make(game);
    const Result<std::vector<GameFile>> files = list_game_files(game);
    ASSERT_FALSE(files.ok());
    EXPECT_NE(render_error(files.error()).find(row.message), std::string::npos) << render_error(files.error());
  }
}

TEST(GameFilesPosixTest, ANameThatIsNotUtf8IsRefused) {
  testing::ScratchDir dir;
  const fs::path game = dir.path() / "game";
  fs::create_directories(game);
  // The byte 0xff occurs nowhere in valid UTF-8, so no neighbouring byte could make this name
  // valid.
  std::ofstream(game / "bad\xff") << "x";
  const Result<std::vector<GameFile>> files = list_game_files(game);
  ASSERT_FALSE(files.ok());
  EXPECT_NE(render_error(files.error()).find("the file name is not valid UTF-8"), std::string::npos);
}

}  // namespace
}  // namespace quellan::site
