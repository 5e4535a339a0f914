/*
 * Tests how a manifest's program name becomes a path below the game directory, or an error. Each
 * test builds a small manifest with manifest_with and asks it for executable_path. It then
 * compares the joined path or the rendered message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patch/src/manifest.hpp"

namespace quellan {
namespace {

const std::filesystem::path GAME_DIR = "/install/game";

Manifest manifest_with(const std::vector<std::string>& paths, std::string executable) {
  Manifest manifest;
  for (const std::string& path : paths) {
    FileEntry entry;
    entry.path = path;
    manifest.game.push_back(entry);
  }
  manifest.executable = std::move(executable);
  return manifest;
}

TEST(ExecutablePath, IsTheNamedGameFileBelowTheGameDirectory) {
  const Manifest manifest = manifest_with({"data/a.pak", "bin/quellan", "bin/quellan.dbg"},
                                          "bin/quellan");
  Result<std::filesystem::path> path = manifest.executable_path(GAME_DIR);
  ASSERT_TRUE(path.ok()) << render_error(path.error());
  EXPECT_EQ(*path, GAME_DIR / "bin" / "quellan");
}

TEST(ExecutablePath, FailsWhenNoGameFileHasThatPathExactly) {
  // Names are compared as plain text: a different letter case, a doubled slash or a trailing space
  // is enough to miss the entry.
  struct Row {
    std::vector<std::string> game;
    std::string executable;
  };
  const Row rows[] = {
      {{}, "quellan"},
      {{"bin/quellan"}, "bin/Quellan"},
      {{"bin/quellan"}, "bin//quellan"},
      {{"bin/quellan"}, "bin/quellan "},
      {{"bin/quellan"}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.executable);
    Result<std::filesystem::path> path = manifest_with(row.game, row.executable)
                                             .executable_path(GAME_DIR);
    ASSERT_FALSE(path.ok());
    EXPECT_EQ(render_error(path.error()), "manifest has no file " + row.executable);
    // One link means the message stands alone, with no outer context added.
    EXPECT_EQ(path.error().links().size(), 1u);
  }
}

TEST(ExecutablePath, AnUnsafeNamedPathIsThePathError) {
  // The file is listed under exactly this name, so the lookup succeeds and the error can only come
  // from the path rule.
  const Manifest manifest = manifest_with({"data/a.pak", "../quellan"}, "../quellan");
  Result<std::filesystem::path> path = manifest.executable_path(GAME_DIR);
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(render_error(path.error()), "manifest path ../quellan leaves the install directory");
}

}  // namespace
}  // namespace quellan
