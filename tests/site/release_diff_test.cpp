// What a player on one release downloads for another: file changes by path,
// and the chunks the new release names that the old one names nowhere.
// Files here are smaller than the smallest chunk, so each is one chunk whose
// id is the hash of its content.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "release_diff.hpp"

namespace quellan::site {
namespace {

// A file whose content is `content` repeated to `size` bytes.
FileEntry file(std::string path, const std::string& content, std::size_t size = 1000,
               bool executable = false) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(content[i % content.size()]);
  return FileEntry::from_bytes(std::move(path), bytes, executable);
}

// Release 1: a program, two data files and a launcher.
Manifest release_one() {
  Manifest manifest;
  manifest.version = "1";
  manifest.executable = "bin/game";
  manifest.game = {file("bin/game", "program", 500, true), file("data/a.pak", "a"),
                   file("data/b.pak", "b", 2000)};
  manifest.launcher = file("quellan-launcher", "launcher", 700, true);
  return manifest;
}

std::vector<std::string> paths(const std::vector<FileChange>& changes) {
  std::vector<std::string> out;
  for (const FileChange& change : changes) out.push_back(change.path);
  return out;
}

TEST(DiffReleases, FindsEachKindOfChangeAndTheChunksToDownload) {
  struct Row {
    std::string name;
    std::function<void(Manifest&)> edit;  // turns release 1 into the new release
    std::vector<std::string> added, changed, removed;
    bool launcher_changed;
    bool program_changed;
    // The new chunks: the contents (and sizes) of the files in the new
    // release whose one chunk is new.
    std::vector<FileEntry> downloaded;
  };
  const Row rows[] = {
      {"the same release", [](Manifest&) {}, {}, {}, {}, false, false, {}},
      // (not m.version = "2": GCC 12's -O3 warns -Wrestrict on it falsely)
      {"only the version", [](Manifest& m) { m.version = std::string(1, '2'); }, {}, {}, {}, false, false, {}},
      {"a file with new content added", [](Manifest& m) { m.game.push_back(file("data/c.pak", "c")); },
       {"data/c.pak"}, {}, {}, false, false, {file("data/c.pak", "c")}},
      {"a file added with content the old release has",
       [](Manifest& m) { m.game.push_back(file("data/copy.pak", "a")); }, {"data/copy.pak"}, {}, {},
       false, false, {}},
      {"a file added with the old launcher's content",
       [](Manifest& m) { m.game.push_back(file("tools/launcher", "launcher", 700)); }, {"tools/launcher"},
       {}, {}, false, false, {}},
      {"two files added with one new content",
       [](Manifest& m) {
         m.game.push_back(file("data/c.pak", "c"));
         m.game.push_back(file("data/d.pak", "c"));
       },
       {"data/c.pak", "data/d.pak"}, {}, {}, false, false, {file("data/c.pak", "c")}},
      {"a file changed", [](Manifest& m) { m.game[1] = file("data/a.pak", "A", 1001); }, {},
       {"data/a.pak"}, {}, false, false, {file("data/a.pak", "A", 1001)}},
      {"a file's mode changed", [](Manifest& m) { m.game[1].executable = true; }, {}, {"data/a.pak"}, {},
       false, false, {}},
      {"a file removed", [](Manifest& m) { m.game.erase(m.game.begin() + 2); }, {}, {}, {"data/b.pak"},
       false, false, {}},
      {"a file moved", [](Manifest& m) { m.game[2].path = "data/moved.pak"; }, {"data/moved.pak"}, {},
       {"data/b.pak"}, false, false, {}},
      {"the launcher changed", [](Manifest& m) { m.launcher = file("quellan-launcher", "new launcher", 700, true); },
       {}, {}, {}, true, false, {file("quellan-launcher", "new launcher", 700, true)}},
      {"the launcher renamed", [](Manifest& m) { m.launcher.path = "launcher-2"; }, {}, {}, {}, true, false,
       {}},
      {"the program moved",
       [](Manifest& m) {
         m.game[0].path = "bin/game2";
         m.executable = "bin/game2";
       },
       {"bin/game2"}, {}, {"bin/game"}, false, true, {}},
  };
  const Manifest old_release = release_one();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Manifest new_release = old_release;
    row.edit(new_release);
    const ReleaseDiff diff = diff_releases(old_release, new_release);
    EXPECT_EQ(paths(diff.added), row.added);
    EXPECT_EQ(paths(diff.changed), row.changed);
    EXPECT_EQ(paths(diff.removed), row.removed);
    EXPECT_EQ(diff.launcher_changed, row.launcher_changed);
    EXPECT_EQ(diff.program_changed, row.program_changed);
    // Every game file of the new release is added, changed or unchanged once.
    EXPECT_EQ(diff.added.size() + diff.changed.size() + diff.unchanged, new_release.game.size());

    std::vector<ChunkRef> want;
    std::uint64_t want_bytes = 0;
    for (const FileEntry& entry : row.downloaded) {
      ASSERT_EQ(entry.chunks.size(), 1u);
      want.push_back(entry.chunks[0]);
      want_bytes += entry.size;
    }
    EXPECT_EQ(diff.new_chunks, want);
    EXPECT_EQ(diff.new_chunk_bytes, want_bytes);
  }
}

TEST(DiffReleases, GivesTheSizesOfEachSide) {
  Manifest new_release = release_one();
  new_release.game[1] = file("data/a.pak", "A", 1234);
  new_release.game.push_back(file("data/c.pak", "c", 77));
  new_release.game.erase(new_release.game.begin() + 2);
  const ReleaseDiff diff = diff_releases(release_one(), new_release);
  EXPECT_EQ(diff.changed, (std::vector<FileChange>{{"data/a.pak", 1000, 1234}}));
  EXPECT_EQ(diff.added, (std::vector<FileChange>{{"data/c.pak", 0, 77}}));
  EXPECT_EQ(diff.removed, (std::vector<FileChange>{{"data/b.pak", 2000, 0}}));
}

}  // namespace
}  // namespace quellan::site
