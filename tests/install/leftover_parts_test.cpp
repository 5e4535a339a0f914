// take_from_leftover_parts: what an interrupted run left in the ".part" files
// is used where each chunk is intact, and nothing else of it.
#include "install/leftover_parts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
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
using testing::entry_of_pieces;
using testing::joined;
using testing::seeded_bytes;
using testing::work_for;

std::vector<Bytes> pieces_of(std::size_t count, std::uint64_t seed) {
  std::vector<Bytes> pieces;
  for (std::size_t i = 0; i < count; ++i) pieces.push_back(seeded_bytes(700 + (i * 331) % 2500, seed + i));
  return pieces;
}

std::vector<std::size_t> offsets_of(const std::vector<Bytes>& pieces) {
  std::vector<std::size_t> offsets;
  std::size_t offset = 0;
  for (const Bytes& piece : pieces) {
    offsets.push_back(offset);
    offset += piece.size();
  }
  return offsets;
}

// Delivers `rest`, what no source supplied, then checks that every file is
// finished and its ".part" holds its pieces.
void finish_and_check(const std::vector<NeededChunk>& rest, std::deque<FileAssembly>& files,
                      const testing::InstallFolder& folder, const std::vector<std::vector<Bytes>>& contents) {
  std::map<std::string, Bytes> bytes_of;
  for (const auto& pieces : contents) {
    for (const Bytes& piece : pieces) bytes_of[chunk_id(piece)] = piece;
  }
  for (const NeededChunk& needed : rest) {
    const Result<void> delivered = deliver(needed, bytes_of.at(needed.chunk->hash), files);
    ASSERT_TRUE(delivered.ok()) << render_error(delivered.error());
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].entry().path);
    const Result<void> done = files[i].finished();
    ASSERT_TRUE(done.ok()) << render_error(done.error());
    EXPECT_EQ(folder.part_bytes(files[i].local()), joined(contents[i]));
  }
}

std::vector<std::string> ids_of(const std::vector<NeededChunk>& rest) {
  std::vector<std::string> ids;
  for (const NeededChunk& needed : rest) ids.push_back(needed.chunk->hash);
  return ids;
}

// A leftover as a power cut may leave it: each chunk is taken only where its
// bytes are exactly the chunk's, and every chunk taken from it is claimed,
// so no other source supplies it again.
TEST(LeftoverParts, IntactChunksOfAResumedPartAreTakenAndDamagedOnesAreNot) {
  const std::vector<Bytes> pieces = pieces_of(10, 1);
  const std::vector<std::size_t> at = offsets_of(pieces);
  const Bytes whole = joined(pieces);
  struct Row {
    const char* name;
    std::function<void(Bytes&)> damage;
    std::set<std::size_t> damaged;  // the chunks not taken
  };
  const Row rows[] = {
      {"intact", [](Bytes&) {}, {}},
      {"one bit flipped", [&](Bytes& b) { b[at[3] + 17] ^= 0x10; }, {3}},
      {"a chunk's last byte changed", [&](Bytes& b) { b[at[5] - 1] ^= 1; }, {4}},
      {"a chunk's first byte changed", [&](Bytes& b) { b[at[5]] ^= 1; }, {5}},
      {"a chunk of zeros",
       [&](Bytes& b) { std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(at[6]), pieces[6].size(), 0); },
       {6}},
      {"two chunks swapped",
       [&](Bytes& b) {
         b = joined({pieces[0], pieces[2], pieces[1], pieces[3], pieces[4], pieces[5], pieces[6], pieces[7],
                     pieces[8], pieces[9]});
       },
       {1, 2}},
      {"cut inside a chunk", [&](Bytes& b) { b.resize(at[7] + 5); }, {7, 8, 9}},
      {"cut where a chunk starts", [&](Bytes& b) { b.resize(at[7]); }, {7, 8, 9}},
      {"cut one byte short", [&](Bytes& b) { b.pop_back(); }, {9}},
      {"longer than the file", [](Bytes& b) { b.resize(b.size() + 1000, 0x77); }, {}},
      {"empty", [](Bytes& b) { b.clear(); }, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"all zeros", [](Bytes& b) { std::fill(b.begin(), b.end(), 0); }, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::InstallFolder folder;
    const std::vector<FileEntry> entries = {entry_of_pieces("data/game.pak", pieces)};
    Bytes leftover = whole;
    row.damage(leftover);
    folder.leave_part("data/game.pak", leftover);
    std::deque<FileAssembly> files = folder.start(entries);
    ChunkBoard board;
    testing::add_to(board, entries);
    const Result<void> taken = take_from_leftover_parts(board, files, 0);
    ASSERT_TRUE(taken.ok()) << render_error(taken.error());
    std::vector<std::string> expected_rest;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(files[0].holds(i), !row.damaged.contains(i)) << "chunk " << i;
      if (row.damaged.contains(i)) expected_rest.push_back(chunk_id(pieces[i]));
    }
    const std::vector<NeededChunk> rest = board.take_rest();
    EXPECT_EQ(ids_of(rest), expected_rest);
    finish_and_check(rest, files, folder, {pieces});
  }
}

// A chunk found intact in one file is written to its other places, in that
// file (before or after it) and in the others; a copy elsewhere is then
// never read.
TEST(LeftoverParts, ChunkFoundIntactIsWrittenToItsOtherPlaces) {
  const std::vector<Bytes> p = pieces_of(4, 10);
  const std::vector<Bytes> q = pieces_of(2, 20);
  const std::vector<std::vector<Bytes>> contents = {
      {p[0], p[1], p[2], p[1]},  // its leftover holds p1 intact only at its second place
      {q[0], p[1], q[1]},        // no leftover
      {p[2], p[0], p[3]},        // a leftover with p2 damaged
  };
  const std::vector<FileEntry> entries = {entry_of_pieces("a", contents[0]), entry_of_pieces("b", contents[1]),
                                          entry_of_pieces("c", contents[2])};
  testing::InstallFolder folder;
  folder.leave_part("a", joined({p[0], Bytes(p[1].size(), 0), p[2], p[1]}));
  Bytes c_leftover = joined(contents[2]);
  c_leftover[10] ^= 4;
  folder.leave_part("c", c_leftover);
  std::deque<FileAssembly> files = folder.start(entries);
  ChunkBoard board;
  testing::add_to(board, entries);
  const Result<void> taken = take_from_leftover_parts(board, files, 0);
  ASSERT_TRUE(taken.ok()) << render_error(taken.error());

  const std::vector<std::vector<bool>> held = {{true, true, true, true}, {false, true, false}, {true, true, true}};
  for (std::size_t f = 0; f < files.size(); ++f) {
    for (std::size_t i = 0; i < held[f].size(); ++i) {
      EXPECT_EQ(files[f].holds(i), held[f][i]) << entries[f].path << " chunk " << i;
    }
  }
  const Bytes b_part = folder.part_bytes("b");
  ASSERT_EQ(b_part.size(), entries[1].size);
  EXPECT_TRUE(std::equal(p[1].begin(), p[1].end(), b_part.begin() + static_cast<std::ptrdiff_t>(q[0].size())));
  const std::vector<NeededChunk> rest = board.take_rest();
  EXPECT_EQ(ids_of(rest), (std::vector<std::string>{chunk_id(q[0]), chunk_id(q[1])}));
  finish_and_check(rest, files, folder, contents);
}

// Many resumed files, checked at once, sharing chunks: every place of a
// chunk intact anywhere is filled, and only the chunks intact nowhere are
// left for the other sources.
TEST(LeftoverParts, ManyFilesSharingChunksAreCheckedAtOnce) {
  const std::vector<Bytes> pool = pieces_of(40, 100);
  std::mt19937_64 random(7);
  std::vector<std::vector<Bytes>> contents;
  std::vector<FileEntry> entries;
  testing::InstallFolder folder;
  std::set<std::string> intact_somewhere;
  for (std::size_t f = 0; f < 16; ++f) {
    std::vector<Bytes> pieces;
    std::vector<Bytes> leftover;
    for (int i = 0; i < 12; ++i) {
      const Bytes& piece = pool[random() % pool.size()];
      pieces.push_back(piece);
      const bool intact = random() % 3 != 0;
      leftover.push_back(intact ? piece : Bytes(piece.size(), 0));
      if (intact && f % 5 != 0) intact_somewhere.insert(chunk_id(piece));
    }
    const std::string path = "f" + std::to_string(f);
    if (f % 5 != 0) folder.leave_part(path, joined(leftover));  // every fifth file has none
    contents.push_back(pieces);
    entries.push_back(entry_of_pieces(path, pieces));
  }
  std::deque<FileAssembly> files = folder.start(entries);
  ChunkBoard board;
  testing::add_to(board, entries);
  const Result<void> taken = take_from_leftover_parts(board, files, 0);
  ASSERT_TRUE(taken.ok()) << render_error(taken.error());
  for (std::size_t f = 0; f < files.size(); ++f) {
    for (std::size_t i = 0; i < contents[f].size(); ++i) {
      EXPECT_EQ(files[f].holds(i), intact_somewhere.contains(chunk_id(contents[f][i])))
          << entries[f].path << " chunk " << i;
    }
  }
  // The rest: each chunk intact nowhere, in the order of its first place.
  std::vector<std::string> expected_rest;
  for (const std::vector<Bytes>& pieces : contents) {
    for (const Bytes& piece : pieces) {
      const std::string id = chunk_id(piece);
      if (!intact_somewhere.contains(id) &&
          std::find(expected_rest.begin(), expected_rest.end(), id) == expected_rest.end()) {
        expected_rest.push_back(id);
      }
    }
  }
  const std::vector<NeededChunk> rest = board.take_rest();
  EXPECT_EQ(ids_of(rest), expected_rest);
  finish_and_check(rest, files, folder, contents);
}

// Copies of one file, each resumed whole: while a file's own check is still
// under way, the others complete it with what they found and it is closed.
TEST(LeftoverParts, CopiesCompletedByEachOtherWhileCheckedAreFinished) {
  const std::vector<Bytes> pieces = pieces_of(64, 300);
  std::vector<FileEntry> entries;
  testing::InstallFolder folder;
  for (int f = 0; f < 8; ++f) {
    entries.push_back(entry_of_pieces("copy" + std::to_string(f), pieces));
    folder.leave_part(entries.back().path, joined(pieces));
  }
  std::deque<FileAssembly> files = folder.start(entries);
  ChunkBoard board;
  testing::add_to(board, entries);
  const Result<void> taken = take_from_leftover_parts(board, files, 0);
  ASSERT_TRUE(taken.ok()) << render_error(taken.error());
  EXPECT_TRUE(board.all_claimed());
  const std::vector<NeededChunk> rest = board.take_rest();
  EXPECT_TRUE(rest.empty());
  finish_and_check(rest, files, folder, std::vector<std::vector<Bytes>>(entries.size(), pieces));
}

}  // namespace
}  // namespace quellan
