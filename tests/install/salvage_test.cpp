// salvage: the outdated local copies of the files being replaced, cut by the
// chunk rule, give every chunk they still hold.
#include "install/salvage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "assembly_fixture.hpp"
#include "install/chunk_board.hpp"
#include "seeded_bytes.hpp"
#include "test_site.hpp"

namespace quellan {
namespace {

using testing::Bytes;
using testing::seeded_bytes;
using testing::work_for;

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::set<std::string> ids_of(const FileEntry& entry) {
  std::set<std::string> ids;
  for (const ChunkRef& chunk : entry.chunks) ids.insert(chunk.hash);
  return ids;
}

std::vector<std::string> ids_of(const std::vector<NeededChunk>& rest) {
  std::vector<std::string> ids;
  for (const NeededChunk& needed : rest) ids.push_back(needed.chunk->hash);
  return ids;
}

// Delivers `rest` from the new contents, then checks that every file is
// finished and its ".part" holds its new content.
void finish_and_check(const std::vector<NeededChunk>& rest, std::deque<FileAssembly>& files,
                      const testing::InstallFolder& folder, const std::vector<Bytes>& contents) {
  std::map<std::string, Bytes> bytes_of;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::vector<Bytes> pieces = testing::chunk_contents(files[f].entry(), contents[f]);
    for (const Bytes& piece : pieces) bytes_of[chunk_id(piece)] = piece;
  }
  for (const NeededChunk& needed : rest) {
    const Result<void> delivered = deliver(needed, bytes_of.at(needed.chunk->hash), files);
    ASSERT_TRUE(delivered.ok()) << render_error(delivered.error());
  }
  for (std::size_t f = 0; f < files.size(); ++f) {
    SCOPED_TRACE(files[f].entry().path);
    const Result<void> done = files[f].finished();
    ASSERT_TRUE(done.ok()) << render_error(done.error());
    EXPECT_EQ(folder.part_bytes(files[f].local()), contents[f]);
  }
}

// A few bytes inserted in an old file change the chunks around them only:
// every other chunk of the new file is cut out of the old one, those across
// the borders of the stretches a large file is cut in on several threads
// too. A file not installed yet has nothing to give.
TEST(Salvage, OldFileGivesEveryChunkButThoseAroundAnInsertion) {
  struct Row {
    const char* name;
    std::size_t size;
    std::size_t inserted_at;
  };
  const Row rows[] = {
      {"in the middle", 6u << 20, 3u << 20},
      {"past a stretch", (64u << 20) + (12u << 20), 3u << 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes fresh = seeded_bytes(row.size, 1);
    Bytes old = fresh;
    const Bytes inserted = seeded_bytes(10, 2);
    old.insert(old.begin() + static_cast<std::ptrdiff_t>(row.inserted_at), inserted.begin(), inserted.end());
    const Bytes added = seeded_bytes(1u << 20, 3);
    const std::vector<Bytes> contents = {fresh, added};
    const std::vector<FileEntry> entries = {FileEntry::from_bytes("game.pak", fresh, false),
                                            FileEntry::from_bytes("added.pak", added, false)};
    ASSERT_GT(entries[0].chunks.size(), 3u);
    testing::InstallFolder folder;
    testing::write_file(folder.path() / "game.pak", old);
    std::deque<FileAssembly> files = folder.start(entries);
    ChunkBoard board;
    testing::add_to(board, entries);
    const Result<void> salvaged = salvage(work_for(entries), folder.dir(), board, files);
    ASSERT_TRUE(salvaged.ok()) << render_error(salvaged.error());

    // Left: the new file's chunks the old one does not have, which include
    // the one holding the insertion's place; and all of the file not
    // installed.
    const std::set<std::string> in_old = ids_of(FileEntry::from_bytes("old", old, false));
    std::vector<std::string> expected_rest;
    std::size_t left_of_game = 0;
    for (std::size_t i = 0; i < entries[0].chunks.size(); ++i) {
      const ChunkRef& chunk = entries[0].chunks[i];
      const bool cut = in_old.contains(chunk.hash);
      EXPECT_EQ(files[0].holds(i), cut) << "chunk " << i;
      if (!cut) {
        expected_rest.push_back(chunk.hash);
        ++left_of_game;
        continue;
      }
      const std::uint64_t offset = files[0].offset(i);
      EXPECT_FALSE(offset <= row.inserted_at && row.inserted_at < offset + chunk.size)
          << "chunk " << i << " holds the insertion";
    }
    EXPECT_GE(left_of_game, 1u);
    EXPECT_LE(left_of_game, 2u);
    for (std::size_t i = 0; i < entries[1].chunks.size(); ++i) {
      EXPECT_FALSE(files[1].holds(i));
      expected_rest.push_back(entries[1].chunks[i].hash);
    }
    const std::vector<NeededChunk> rest = board.take_rest();
    EXPECT_EQ(ids_of(rest), expected_rest);
    finish_and_check(rest, files, folder, contents);
  }
}

// Outdated files that share most of their chunks: each shared chunk is cut
// once, from whichever old file gets to it first, and reaches every file
// that needs it.
TEST(Salvage, ChunksSharedByOutdatedFilesReachEveryFile) {
  const Bytes common = seeded_bytes(3u << 20, 10);
  std::vector<Bytes> contents;
  std::vector<FileEntry> entries;
  testing::InstallFolder folder;
  for (std::uint64_t f = 0; f < 6; ++f) {
    const std::string path = "pack" + std::to_string(f);
    contents.push_back(concat(common, seeded_bytes(600'000, 20 + f)));
    entries.push_back(FileEntry::from_bytes(path, contents.back(), false));
    testing::write_file(folder.path() / path, concat(common, seeded_bytes(500'000, 40 + f)));
  }
  std::set<std::string> in_old;
  for (std::uint64_t f = 0; f < 6; ++f) {
    const std::set<std::string> ids =
        ids_of(FileEntry::from_bytes("old", testing::read_file(folder.path() / entries[f].path), false));
    in_old.insert(ids.begin(), ids.end());
  }
  std::deque<FileAssembly> files = folder.start(entries);
  ChunkBoard board;
  testing::add_to(board, entries);
  const Result<void> salvaged = salvage(work_for(entries), folder.dir(), board, files);
  ASSERT_TRUE(salvaged.ok()) << render_error(salvaged.error());

  std::size_t shared_places = 0;
  std::vector<std::string> expected_rest;
  for (std::size_t f = 0; f < files.size(); ++f) {
    for (std::size_t i = 0; i < entries[f].chunks.size(); ++i) {
      const std::string& id = entries[f].chunks[i].hash;
      EXPECT_EQ(files[f].holds(i), in_old.contains(id)) << entries[f].path << " chunk " << i;
      if (in_old.contains(id)) {
        ++shared_places;
      } else if (std::find(expected_rest.begin(), expected_rest.end(), id) == expected_rest.end()) {
        expected_rest.push_back(id);
      }
    }
  }
  EXPECT_GE(shared_places, 6u * 2);  // the common front's chunks, in every file
  const std::vector<NeededChunk> rest = board.take_rest();
  EXPECT_EQ(ids_of(rest), expected_rest);
  finish_and_check(rest, files, folder, contents);
}

// A file completed from its old copy is checked like any other: one that
// does not hash to its entry fails the salvage.
TEST(Salvage, FileThatDoesNotMatchItsEntryFails) {
  const Bytes content = seeded_bytes(2u << 20, 50);
  std::vector<FileEntry> entries = {FileEntry::from_bytes("game.pak", content, false)};
  entries[0].hash = chunk_id(seeded_bytes(10, 51));
  testing::InstallFolder folder;
  testing::write_file(folder.path() / "game.pak", content);
  std::deque<FileAssembly> files = folder.start(entries);
  ChunkBoard board;
  testing::add_to(board, entries);
  const Result<void> salvaged = salvage(work_for(entries), folder.dir(), board, files);
  ASSERT_FALSE(salvaged.ok());
  EXPECT_EQ(render_error(salvaged.error()), "game.pak doesn't match its manifest");
}

}  // namespace
}  // namespace quellan
