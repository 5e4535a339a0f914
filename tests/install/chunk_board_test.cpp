// ChunkBoard and deliver: every chunk an update needs, once, with all its
// places; each handed to one source, which writes it to every place.
#include "install/chunk_board.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "assembly_fixture.hpp"
#include "seeded_bytes.hpp"
#include "test_site.hpp"

namespace quellan {
namespace {

using testing::Bytes;
using testing::entry_of_pieces;
using testing::joined;
using testing::seeded_bytes;
using testing::work_for;

constexpr std::uint64_t MOST = std::numeric_limits<std::uint64_t>::max();

// Four chunks, each its own bytes.
const Bytes X = seeded_bytes(3000, 1);
const Bytes Y = seeded_bytes(1, 2);
const Bytes Z = seeded_bytes(2000, 3);
const Bytes W = seeded_bytes(700, 4);

// Files that share chunks, and repeat one: a = x y x z, b = y w, an empty
// file, d = x.
std::vector<FileEntry> shared_entries() {
  return {entry_of_pieces("a", {X, Y, X, Z}), entry_of_pieces("b", {Y, W}), entry_of_pieces("empty", {}),
          entry_of_pieces("d", {X})};
}

// A needed chunk as a test compares it: its id, size and places.
struct Listed {
  std::string id;
  std::uint64_t size;
  std::vector<std::pair<std::size_t, std::size_t>> places;
  friend bool operator==(const Listed&, const Listed&) = default;
};

void PrintTo(const Listed& listed, std::ostream* out) {
  *out << listed.id.substr(0, 8) << " (" << listed.size << " bytes) at";
  for (const auto& [file, index] : listed.places) *out << " " << file << ":" << index;
}

Listed listed(const NeededChunk& needed) {
  Listed result{needed.chunk->hash, needed.chunk->size, {}};
  for (const ChunkPlace& place : needed.places) result.places.emplace_back(place.file, place.index);
  return result;
}

std::vector<Listed> listed(const std::vector<NeededChunk>& rest) {
  std::vector<Listed> result;
  for (const NeededChunk& needed : rest) result.push_back(listed(needed));
  return result;
}

TEST(ChunkBoard, ListsEachChunkOnceWithAllItsPlacesInFileOrder) {
  const std::vector<FileEntry> entries = shared_entries();
  ChunkBoard board;
  testing::add_to(board, entries);
  EXPECT_FALSE(board.all_claimed());
  const std::vector<Listed> expected = {
      {chunk_id(X), X.size(), {{0, 0}, {0, 2}, {3, 0}}},
      {chunk_id(Y), Y.size(), {{0, 1}, {1, 0}}},
      {chunk_id(Z), Z.size(), {{0, 3}}},
      {chunk_id(W), W.size(), {{1, 1}}},
  };
  EXPECT_EQ(listed(board.take_rest()), expected);
  EXPECT_TRUE(board.all_claimed());
  EXPECT_TRUE(board.take_rest().empty());
}

TEST(ChunkBoard, NothingToUpdateNeedsNothing) {
  const std::vector<std::vector<FileEntry>> updates = {{}, {entry_of_pieces("empty", {})}};
  for (const std::vector<FileEntry>& entries : updates) {
    ChunkBoard board;
    EXPECT_TRUE(testing::add_to(board, entries).empty());
    EXPECT_TRUE(board.all_claimed());
    EXPECT_TRUE(board.take_rest().empty());
  }
}

// Files join in groups, numbered on from the earlier ones. A chunk a new file
// needs that was claimed before is held already at its first place, and is
// needed afresh for the new places; one still on the board gains them.
TEST(ChunkBoard, LaterGroupJoinsWithWhatIsHeldAlready) {
  const std::vector<FileEntry> first = {entry_of_pieces("a", {X, Y})};
  const std::vector<FileEntry> second = {entry_of_pieces("b", {Z, X, Y, X}), entry_of_pieces("c", {W})};
  ChunkBoard board;
  EXPECT_TRUE(testing::add_to(board, first).empty());
  ASSERT_TRUE(board.claim(chunk_id(X)).has_value());
  const std::vector<HeldChunk> held = testing::add_to(board, second, 1);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].id, chunk_id(X));
  EXPECT_EQ(std::pair(held[0].place.file, held[0].place.index), std::pair(std::size_t{0}, std::size_t{0}));
  EXPECT_FALSE(board.all_claimed());
  const std::vector<Listed> expected = {
      {chunk_id(Y), Y.size(), {{0, 1}, {1, 2}}},
      {chunk_id(Z), Z.size(), {{1, 0}}},
      {chunk_id(X), X.size(), {{1, 1}, {1, 3}}},
      {chunk_id(W), W.size(), {{2, 0}}},
  };
  EXPECT_EQ(listed(board.take_rest()), expected);
}

// A claimed chunk put back is handed out again, with the places it had.
TEST(ChunkBoard, UnclaimedChunkIsHandedOutAgain) {
  const std::vector<FileEntry> entries = shared_entries();
  ChunkBoard board;
  testing::add_to(board, entries);
  for (const Bytes* chunk : {&X, &Z, &W}) ASSERT_TRUE(board.claim(chunk_id(*chunk)).has_value());
  auto y = board.claim(chunk_id(Y));
  ASSERT_TRUE(y.has_value());
  EXPECT_TRUE(board.all_claimed());
  board.unclaim(std::move(*y));
  EXPECT_FALSE(board.all_claimed());
  const auto again = board.claim(chunk_id(Y));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(listed(*again), (Listed{chunk_id(Y), Y.size(), {{0, 1}, {1, 0}}}));
  EXPECT_TRUE(board.all_claimed());
}

// Each chunk is handed out once; the rest is what nobody claimed, still in
// file order.
TEST(ChunkBoard, ClaimHandsEachChunkOutOnce) {
  const std::vector<FileEntry> entries = shared_entries();
  ChunkBoard board;
  testing::add_to(board, entries);
  const auto y = board.claim(chunk_id(Y));
  ASSERT_TRUE(y.has_value());
  EXPECT_EQ(listed(*y), (Listed{chunk_id(Y), Y.size(), {{0, 1}, {1, 0}}}));
  EXPECT_FALSE(board.claim(chunk_id(Y)).has_value());
  EXPECT_FALSE(board.claim(chunk_id(seeded_bytes(10, 5))).has_value());  // not needed
  EXPECT_FALSE(board.claim("not an id").has_value());
  ASSERT_TRUE(board.claim(chunk_id(X)).has_value());
  ASSERT_TRUE(board.claim(chunk_id(W)).has_value());
  EXPECT_FALSE(board.all_claimed());
  EXPECT_EQ(listed(board.take_rest()), (std::vector<Listed>{{chunk_id(Z), Z.size(), {{0, 3}}}}));
  EXPECT_TRUE(board.all_claimed());

  ChunkBoard again;
  testing::add_to(again, entries);
  for (const Bytes* chunk : {&W, &Z, &X, &Y}) {
    EXPECT_FALSE(again.all_claimed());
    EXPECT_TRUE(again.claim(chunk_id(*chunk)).has_value());
  }
  EXPECT_TRUE(again.all_claimed());
  EXPECT_TRUE(again.take_rest().empty());
}

// Threads racing for the same chunks: each chunk goes to exactly one.
TEST(ChunkBoard, ChunkClaimedFromSeveralThreadsGoesToOne) {
  constexpr unsigned THREADS = 8;
  std::vector<Bytes> pieces;
  for (std::uint64_t i = 0; i < 400; ++i) pieces.push_back(seeded_bytes(16, 100 + i));
  const std::vector<FileEntry> entries = {entry_of_pieces("a", pieces), entry_of_pieces("b", pieces)};
  ChunkBoard board;
  testing::add_to(board, entries);
  std::vector<std::string> ids;
  for (const Bytes& piece : pieces) ids.push_back(chunk_id(piece));
  std::vector<std::vector<std::string>> claimed(THREADS);
  {
    std::vector<std::jthread> threads;
    for (unsigned t = 0; t < THREADS; ++t) {
      threads.emplace_back([&, t] {
        std::vector<std::string> order = ids;
        std::shuffle(order.begin(), order.end(), std::mt19937_64(t));
        for (const std::string& id : order) {
          if (auto needed = board.claim(id)) {
            EXPECT_EQ(needed->places.size(), 2u);
            claimed[t].push_back(id);
          }
        }
      });
    }
  }
  std::vector<std::string> all;
  for (const auto& mine : claimed) all.insert(all.end(), mine.begin(), mine.end());
  std::sort(all.begin(), all.end());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(all, ids);
  EXPECT_TRUE(board.all_claimed());
  EXPECT_TRUE(board.take_rest().empty());
}

// An id is checked before it is used at all: it may become a file name. A
// group refused adds nothing, not even its files before the faulty one.
TEST(ChunkBoard, AddRefusesAnIdThatIsNotAChunkId) {
  const std::string good = chunk_id(X);
  std::string upper = good;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
  const std::string bad_ids[] = {
      "", good.substr(1), good + "0", upper, good.substr(0, 63) + "g", "../" + good.substr(3), "../../etc/passwd",
  };
  for (const std::string& bad : bad_ids) {
    SCOPED_TRACE(bad);
    std::vector<FileEntry> entries = shared_entries();
    entries[1].chunks[1].hash = bad;
    ChunkBoard board;
    const auto added = board.add(work_for(entries), 0);
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(render_error(added.error()), "manifest names an invalid chunk id " + bad + " in b");
    EXPECT_TRUE(board.all_claimed());
    EXPECT_TRUE(board.take_rest().empty());
  }
}

// Nothing is ever written past the size an entry promises, nor short of it.
TEST(ChunkBoard, AddRefusesChunkSizesThatDoNotAddUp) {
  struct Row {
    const char* name;
    std::uint64_t size;
    std::vector<std::uint64_t> chunks;
  };
  const Row rows[] = {
      {"one byte short", 5001, {3000, 2000}},
      {"one byte over", 4999, {3000, 2000}},
      {"no chunks for some bytes", 1, {}},
      {"chunks for no bytes", 0, {1}},
      {"a sum that wraps to the size", 5, {MOST, 6}},
      {"two halves that wrap to nothing", 0, {1ull << 63, 1ull << 63}},
      {"the largest size, one byte over", MOST, {MOST, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<FileEntry> entries = shared_entries();
    FileEntry& entry = entries[1];
    entry.size = row.size;
    entry.chunks.clear();
    for (std::size_t i = 0; i < row.chunks.size(); ++i) {
      entry.chunks.push_back({chunk_id(seeded_bytes(8, 200 + i)), row.chunks[i]});
    }
    ChunkBoard board;
    const std::vector<FileEntry> before = {entry_of_pieces("before", {Z})};
    testing::add_to(board, before);
    const auto added = board.add(work_for(entries), 1);
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(render_error(added.error()), "b doesn't match its manifest");
    EXPECT_EQ(listed(board.take_rest()), (std::vector<Listed>{{chunk_id(Z), Z.size(), {{0, 0}}}}));
  }
}

// Each chunk delivered once reaches every place it has, in every file, one
// of them filled already or not.
TEST(ChunkBoard, DeliverWritesEveryPlace) {
  const std::vector<FileEntry> entries = shared_entries();
  testing::InstallFolder folder;
  std::deque<FileAssembly> files = folder.start(entries);
  ChunkBoard board;
  testing::add_to(board, entries);
  const std::map<std::string, const Bytes*> bytes_of = {
      {chunk_id(X), &X}, {chunk_id(Y), &Y}, {chunk_id(Z), &Z}, {chunk_id(W), &W}};
  ASSERT_TRUE(files[0].fill(2, X).ok());
  for (const NeededChunk& needed : board.take_rest()) {
    const Result<void> delivered = deliver(needed, *bytes_of.at(needed.chunk->hash), files);
    ASSERT_TRUE(delivered.ok()) << render_error(delivered.error());
  }
  const std::vector<std::vector<Bytes>> contents = {{X, Y, X, Z}, {Y, W}, {}, {X}};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].path);
    const Result<void> done = files[i].finished();
    ASSERT_TRUE(done.ok()) << render_error(done.error());
    EXPECT_EQ(folder.part_bytes(entries[i].path), joined(contents[i]));
  }
}

// A file that cannot become its entry stops the delivery where it completes.
TEST(ChunkBoard, DeliverStopsAtAFileThatDoesNotMatchItsEntry) {
  std::vector<FileEntry> entries = {entry_of_pieces("a", {X}), entry_of_pieces("b", {X}),
                                    entry_of_pieces("c", {X})};
  entries[1].hash = chunk_id(Y);
  testing::InstallFolder folder;
  std::deque<FileAssembly> files = folder.start(entries);
  ChunkBoard board;
  testing::add_to(board, entries);
  const auto needed = board.claim(chunk_id(X));
  ASSERT_TRUE(needed.has_value());
  const Result<void> delivered = deliver(*needed, X, files);
  ASSERT_FALSE(delivered.ok());
  EXPECT_EQ(render_error(delivered.error()), "b doesn't match its manifest");
  EXPECT_TRUE(files[0].finished().ok());
  EXPECT_FALSE(files[2].holds(0));
}

}  // namespace
}  // namespace quellan
