// FileAssembly: an outdated file's chunks landing in its ".part", in any
// order and from several threads, and the file checked against its entry.
#include "install/file_assembly.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <random>
#include <string>
#include <thread>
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

// `count` chunks of a few bytes to a few thousand, a 1-byte one among them.
std::vector<Bytes> small_pieces(std::size_t count, std::uint64_t seed) {
  std::vector<Bytes> pieces;
  for (std::size_t i = 0; i < count; ++i) {
    pieces.push_back(seeded_bytes(i == 1 ? 1 : 100 + (i * 997) % 5000, seed + i));
  }
  return pieces;
}

std::vector<std::size_t> front_to_back(std::size_t count) {
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  return order;
}

std::vector<std::size_t> back_to_front(std::size_t count) {
  std::vector<std::size_t> order = front_to_back(count);
  std::reverse(order.begin(), order.end());
  return order;
}

std::vector<std::size_t> shuffled(std::size_t count, std::uint64_t seed) {
  std::vector<std::size_t> order = front_to_back(count);
  std::shuffle(order.begin(), order.end(), std::mt19937_64(seed));
  return order;
}

class Assembly : public ::testing::Test {
 protected:
  testing::InstallFolder folder_;
};

// Chunks may arrive in any order: those after the first gap are read back
// from the ".part" to be hashed, in pieces when they are large.
TEST_F(Assembly, ChunksFilledInAnyOrderMakeTheFile) {
  const std::vector<Bytes> small = small_pieces(12, 1);
  const Bytes large = seeded_bytes(9u << 20, 2);  // chunks past the read-back block
  const std::vector<Bytes> cut = testing::chunk_contents(FileEntry::from_bytes("x", large, false), large);
  ASSERT_GT(cut.size(), 2u);
  struct Row {
    const char* name;
    const std::vector<Bytes>& pieces;
    std::vector<std::size_t> order;
  };
  const Row rows[] = {
      {"front to back", small, front_to_back(small.size())},
      {"back to front", small, back_to_front(small.size())},
      {"odd then even", small, {1, 3, 5, 7, 9, 11, 0, 2, 4, 6, 8, 10}},
      {"shuffled", small, shuffled(small.size(), 3)},
      {"large chunks, back to front", cut, back_to_front(cut.size())},
      {"large chunks, shuffled", cut, shuffled(cut.size(), 4)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<FileEntry> entries = {entry_of_pieces(std::string("f ") + row.name, row.pieces)};
    std::deque<FileAssembly> files = folder_.start(entries);
    FileAssembly& file = files.front();
    for (std::size_t i = 0; i < row.order.size(); ++i) {
      const std::size_t index = row.order[i];
      EXPECT_FALSE(file.holds(index));
      const Result<void> filled = file.fill(index, row.pieces[index]);
      ASSERT_TRUE(filled.ok()) << render_error(filled.error());
      EXPECT_TRUE(file.holds(index));
      if (i + 1 < row.order.size()) {
        // A chunk still missing: the file cannot be finished yet.
        const Result<void> early = file.finished();
        ASSERT_FALSE(early.ok());
        EXPECT_EQ(render_error(early.error()), entries[0].path + " doesn't match its manifest");
      }
    }
    const Result<void> done = file.finished();
    ASSERT_TRUE(done.ok()) << render_error(done.error());
    EXPECT_EQ(folder_.part_bytes(entries[0].path), joined(row.pieces));
  }
}

// Every chunk handed to every thread, each in its own order: chunks land,
// and land again, concurrently.
TEST_F(Assembly, ChunksFilledFromSeveralThreadsMakeTheFile) {
  constexpr unsigned THREADS = 8;
  const std::vector<Bytes> pieces = small_pieces(300, 5);
  const std::vector<FileEntry> entries = {entry_of_pieces("f", pieces)};
  std::deque<FileAssembly> files = folder_.start(entries);
  std::atomic<unsigned> failures{0};
  {
    std::vector<std::jthread> threads;
    for (unsigned t = 0; t < THREADS; ++t) {
      threads.emplace_back([&, t] {
        for (const std::size_t index : shuffled(pieces.size(), t)) {
          if (!files.front().fill(index, pieces[index]).ok()) ++failures;
        }
      });
    }
  }
  EXPECT_EQ(failures.load(), 0u);
  const Result<void> done = files.front().finished();
  ASSERT_TRUE(done.ok()) << render_error(done.error());
  EXPECT_EQ(folder_.part_bytes("f"), joined(pieces));
}

// The call that completes the file is the one that fails, whichever chunk
// it brought, and finished() says the same; with chunks arriving from
// several threads, exactly one call fails.
TEST_F(Assembly, FileThatDoesNotHashToItsEntryFails) {
  const std::vector<Bytes> pieces = small_pieces(6, 6);
  const std::string message = "data.pak doesn't match its manifest";
  const auto wrong_entry = [&] {
    FileEntry entry = entry_of_pieces("data.pak", pieces);
    entry.hash = chunk_id(seeded_bytes(10, 7));
    return std::vector<FileEntry>{entry};
  };
  struct Row {
    const char* name;
    std::vector<std::size_t> order;
  };
  const Row rows[] = {
      {"front to back", front_to_back(pieces.size())},
      {"back to front", back_to_front(pieces.size())},
      {"first chunk last but one", {1, 2, 3, 0, 5, 4}},
      {"last chunk first", {5, 1, 2, 0, 3, 4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::InstallFolder folder;
    const std::vector<FileEntry> entries = wrong_entry();
    std::deque<FileAssembly> files = folder.start(entries);
    for (std::size_t i = 0; i < row.order.size(); ++i) {
      const Result<void> filled = files.front().fill(row.order[i], pieces[row.order[i]]);
      if (i + 1 == row.order.size()) {
        ASSERT_FALSE(filled.ok());
        EXPECT_EQ(render_error(filled.error()), message);
      } else {
        EXPECT_TRUE(filled.ok()) << render_error(filled.error());
      }
    }
    const Result<void> done = files.front().finished();
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(render_error(done.error()), message);
  }

  const std::vector<FileEntry> entries = wrong_entry();
  std::deque<FileAssembly> files = folder_.start(entries);
  std::atomic<unsigned> failures{0};
  {
    std::vector<std::jthread> threads;
    for (unsigned t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (const std::size_t index : shuffled(pieces.size(), t)) {
          if (!files.front().fill(index, pieces[index]).ok()) ++failures;
        }
      });
    }
  }
  EXPECT_EQ(failures.load(), 1u);
  const Result<void> done = files.front().finished();
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(render_error(done.error()), message);
}

// found() takes the caller's word: the chunk counts as placed, is hashed
// from the bytes given or read back, and nothing is written.
TEST_F(Assembly, FoundChunkIsPlacedWithoutWriting) {
  const std::vector<Bytes> pieces = small_pieces(4, 8);
  const std::vector<FileEntry> entries = {entry_of_pieces("f", pieces)};
  std::deque<FileAssembly> files = folder_.start(entries);
  FileAssembly& file = files.front();
  // Chunk 2 is in the ".part" already, as a leftover would hold it.
  ASSERT_TRUE(file.part().write_at(file.offset(2), pieces[2]).ok());
  ASSERT_TRUE(file.found(2, pieces[2]).ok());
  EXPECT_TRUE(file.holds(2));
  // Chunk 0 is declared found while the ".part" holds zeros there.
  ASSERT_TRUE(file.found(0, pieces[0]).ok());
  EXPECT_TRUE(file.holds(0));
  Bytes only_chunk_2(entries[0].size, 0);
  std::copy(pieces[2].begin(), pieces[2].end(), only_chunk_2.begin() + static_cast<std::ptrdiff_t>(file.offset(2)));
  EXPECT_EQ(folder_.part_bytes("f"), only_chunk_2);
  // A fill of a found chunk writes nothing either.
  ASSERT_TRUE(file.fill(0, pieces[0]).ok());
  ASSERT_TRUE(file.fill(3, pieces[3]).ok());
  ASSERT_TRUE(file.fill(1, pieces[1]).ok());
  const Result<void> done = file.finished();
  ASSERT_TRUE(done.ok()) << render_error(done.error());
  Bytes expected = joined(pieces);
  std::fill_n(expected.begin(), pieces[0].size(), std::uint8_t{0});
  EXPECT_EQ(folder_.part_bytes("f"), expected);
}

// A chunk filled again, even with other bytes, is not written again.
TEST_F(Assembly, ChunkFilledTwiceIsWrittenOnce) {
  const std::vector<Bytes> pieces = small_pieces(3, 9);
  const std::vector<FileEntry> entries = {entry_of_pieces("f", pieces)};
  std::deque<FileAssembly> files = folder_.start(entries);
  FileAssembly& file = files.front();
  const Bytes other = seeded_bytes(pieces[1].size(), 10);
  ASSERT_TRUE(file.fill(1, pieces[1]).ok());
  ASSERT_TRUE(file.fill(1, other).ok());
  ASSERT_TRUE(file.fill(0, pieces[0]).ok());
  ASSERT_TRUE(file.fill(2, pieces[2]).ok());
  ASSERT_TRUE(file.fill(2, other).ok());  // after the file was complete
  const Result<void> done = file.finished();
  ASSERT_TRUE(done.ok()) << render_error(done.error());
  EXPECT_EQ(folder_.part_bytes("f"), joined(pieces));
}

// A chunk reads back as the ".part" holds it, while the file is being
// filled and once it is complete and its handle closed.
TEST_F(Assembly, ReadChunkReadsWhatThePartHolds) {
  const std::vector<Bytes> pieces = small_pieces(3, 11);
  const std::vector<FileEntry> entries = {entry_of_pieces("f", pieces)};
  std::deque<FileAssembly> files = folder_.start(entries);
  FileAssembly& file = files.front();
  std::vector<std::uint8_t> read(7, 0xee);
  ASSERT_TRUE(file.read_chunk(1, read).ok());
  EXPECT_EQ(read, Bytes(pieces[1].size(), 0));
  ASSERT_TRUE(file.fill(1, pieces[1]).ok());
  ASSERT_TRUE(file.read_chunk(1, read).ok());
  EXPECT_EQ(read, pieces[1]);
  ASSERT_TRUE(file.fill(0, pieces[0]).ok());
  ASSERT_TRUE(file.fill(2, pieces[2]).ok());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    SCOPED_TRACE(i);
    const Result<void> got = file.read_chunk(i, read);
    ASSERT_TRUE(got.ok()) << render_error(got.error());
    EXPECT_EQ(read, pieces[i]);
  }
}

// A file of no chunks needs nothing filled: it is finished at once when its
// entry is the empty file's, and never otherwise.
TEST_F(Assembly, EmptyFileIsCheckedWithoutAnyChunk) {
  FileEntry other_hash = FileEntry::from_bytes("other", {}, false);
  other_hash.hash = chunk_id(testing::to_bytes("x"));
  const std::vector<FileEntry> entries = {FileEntry::from_bytes("empty", {}, false), other_hash};
  ASSERT_TRUE(entries[0].chunks.empty());
  std::deque<FileAssembly> files = folder_.start(entries);
  const Result<void> empty = files[0].finished();
  ASSERT_TRUE(empty.ok()) << render_error(empty.error());
  EXPECT_TRUE(folder_.part_bytes("empty").empty());
  EXPECT_TRUE(std::filesystem::exists(folder_.path() / "empty.part"));
  const Result<void> other = files[1].finished();
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(render_error(other.error()), "other doesn't match its manifest");
}

}  // namespace
}  // namespace quellan
