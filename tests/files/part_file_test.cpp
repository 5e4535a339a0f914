// PartFile: a file's ".part" written at offsets, from several threads, kept
// for a later run or renamed over the file.
#include "files/part_file.hpp"
#include "part_file_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/write_atomic.hpp"
#include "open_folder.hpp"
#include "seeded_bytes.hpp"
#include "system_error_text.hpp"
#include "temp_dir.hpp"
#include "test_site.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::read_file;
using testing::seeded_bytes;
using testing::write_file;

constexpr std::uint64_t NO_OFFSET = std::numeric_limits<std::uint64_t>::max();

class PartFileTest : public testing::PartFileFolder {
 protected:
  // The folder's entries, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(tmp_.path())) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
};

TEST_F(PartFileTest, NewPartHasTheSizeAskedAndReadsAsZeros) {
  for (const std::uint64_t size : {0u, 1u, 4095u, 4096u, 4097u, 1u << 20}) {
    SCOPED_TRACE(size);
    const std::string name = "file" + std::to_string(size);
    auto part = open(name, size);
    ASSERT_TRUE(part.ok()) << render_error(part.error());
    EXPECT_EQ(part->size(), size);
    EXPECT_EQ(part->kept_bytes(), 0u);
    EXPECT_EQ(part->target(), name);
    EXPECT_EQ(fs::file_size(tmp_ / part_name(name)), size);
    EXPECT_EQ(read_at(*part, 0, size), Bytes(size, 0));
    EXPECT_FALSE(fs::exists(tmp_ / name));
  }
}

TEST_F(PartFileTest, WritesAndReadsAtAnyOffset) {
  constexpr std::uint64_t SIZE = 10'000;
  auto part = open("file", SIZE);
  ASSERT_TRUE(part.ok()) << render_error(part.error());
  struct Piece {
    std::uint64_t offset;
    std::size_t length;
  };
  // Out of order, at both ends, overlapping an earlier piece, and empty.
  const Piece pieces[] = {{5000, 1000}, {0, 1}, {SIZE - 1, 1}, {9000, 1000}, {4500, 1000}, {1, 0}, {SIZE, 0}};
  Bytes image(SIZE, 0);
  std::uint64_t seed = 1;
  for (const Piece& piece : pieces) {
    SCOPED_TRACE(std::to_string(piece.offset) + "+" + std::to_string(piece.length));
    const Bytes bytes = seeded_bytes(piece.length, seed++);
    const Result<void> written = part->write_at(piece.offset, bytes);
    ASSERT_TRUE(written.ok()) << render_error(written.error());
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(piece.offset));
    EXPECT_EQ(read_at(*part, piece.offset, piece.length), bytes);
  }
  EXPECT_EQ(read_at(*part, 0, SIZE), image);
  EXPECT_EQ(read_file(tmp_ / "file.part"), image);
}

// Each thread writes its own pieces, interleaved with the others', and
// reads them back while the others still write.
TEST_F(PartFileTest, PiecesWrittenFromSeveralThreadsLandAtTheirOffsets) {
  constexpr unsigned THREADS = 8;
  constexpr std::size_t PIECE = 4099;  // never aligned to a block
  constexpr std::size_t PIECES = 64 * THREADS;
  const Bytes image = seeded_bytes(PIECE * PIECES, 3);
  auto part = open("file", image.size());
  ASSERT_TRUE(part.ok()) << render_error(part.error());
  std::vector<unsigned> failures(THREADS, 0);
  {
    std::vector<std::jthread> threads;
    for (unsigned t = 0; t < THREADS; ++t) {
      threads.emplace_back([&, t] {
        for (std::size_t i = t; i < PIECES; i += THREADS) {
          const std::span<const std::uint8_t> piece(image.data() + i * PIECE, PIECE);
          Bytes back(PIECE);
          if (!part->write_at(i * PIECE, piece).ok() || !part->read_at(i * PIECE, back).ok() ||
              !std::equal(back.begin(), back.end(), piece.begin())) {
            ++failures[t];
          }
        }
      });
    }
  }
  EXPECT_EQ(failures, std::vector<unsigned>(THREADS, 0));
  EXPECT_EQ(read_file(tmp_ / "file.part"), image);
}

// A piece that would end past size() is refused whole: nothing of it is
// written, and the file keeps its size.
TEST_F(PartFileTest, RangePastTheEndFailsAndWritesNothing) {
  constexpr std::uint64_t SIZE = 1000;
  auto part = open("file.bin", SIZE);
  ASSERT_TRUE(part.ok()) << render_error(part.error());
  const Bytes image = seeded_bytes(SIZE, 4);
  ASSERT_TRUE(part->write_at(0, image).ok());
  struct Row {
    std::uint64_t offset;
    std::size_t length;
    bool fits;
  };
  const Row rows[] = {
      {0, SIZE, true},           {0, SIZE + 1, false},       {SIZE - 1, 1, true},
      {SIZE - 1, 2, false},      {SIZE, 0, true},            {SIZE, 1, false},
      {SIZE + 1, 0, false},      {NO_OFFSET, 1, false},      {NO_OFFSET, 0, false},
      {NO_OFFSET - 10, 20, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.offset) + "+" + std::to_string(row.length));
    Bytes bytes(row.length, 0x5a);
    const Result<void> read = part->read_at(row.offset, bytes);
    const Result<void> written = part->write_at(row.offset, Bytes(row.length, 0xa5));
    if (row.fits) {
      EXPECT_TRUE(read.ok());
      EXPECT_TRUE(written.ok());
      ASSERT_TRUE(part->write_at(0, image).ok());  // undoes the write
      continue;
    }
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(render_error(read.error()), "a read past the end of file.bin");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(render_error(written.error()), "a write past the end of file.bin");
    EXPECT_EQ(read_file(tmp_ / "file.bin.part"), image);
  }
}

// A leftover regular file keeps what it holds up to the new size; Replace
// starts from zeros whatever was there.
TEST_F(PartFileTest, ResumedLeftoverKeepsItsContentCutOrExtendedToTheSize) {
  struct Row {
    const char* name;
    std::size_t leftover;  // bytes in the leftover ".part"
    std::uint64_t size;
    LeftoverPart mode;
    std::uint64_t kept;
  };
  const Row rows[] = {
      {"empty leftover", 0, 100, LeftoverPart::Resume, 0},
      {"shorter", 60, 100, LeftoverPart::Resume, 60},
      {"as long", 100, 100, LeftoverPart::Resume, 100},
      {"longer", 150, 100, LeftoverPart::Resume, 100},
      {"to no size", 100, 0, LeftoverPart::Resume, 0},
      {"replaced", 100, 100, LeftoverPart::Replace, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes leftover = seeded_bytes(row.leftover, 5);
    write_file(tmp_ / "file.part", leftover);
    auto part = open("file", row.size, row.mode);
    ASSERT_TRUE(part.ok()) << render_error(part.error());
    EXPECT_EQ(part->kept_bytes(), row.kept);
    Bytes expected(leftover.begin(), leftover.begin() + static_cast<std::ptrdiff_t>(row.kept));
    expected.resize(row.size, 0);
    EXPECT_EQ(read_at(*part, 0, row.size), expected);
    EXPECT_EQ(read_file(tmp_ / "file.part"), expected);
  }
}

TEST_F(PartFileTest, DroppedPartFileKeepsItsPartAndDiscardRemovesIt) {
  write_file(tmp_ / "file", testing::to_bytes("old"));
  const Bytes content = seeded_bytes(300, 6);
  {
    auto part = open("file", content.size());
    ASSERT_TRUE(part.ok()) << render_error(part.error());
    ASSERT_TRUE(part->write_at(0, content).ok());
  }
  EXPECT_EQ(read_file(tmp_ / "file.part"), content);
  auto resumed = open("file", content.size(), LeftoverPart::Resume);
  ASSERT_TRUE(resumed.ok()) << render_error(resumed.error());
  EXPECT_EQ(resumed->kept_bytes(), content.size());
  resumed->discard();
  EXPECT_EQ(names(), std::vector<std::string>{"file"});
  EXPECT_EQ(read_file(tmp_ / "file"), testing::to_bytes("old"));
}

// Whether the handle was closed before the flush (as a run of many files
// does) or not, the flushed content replaces the target and no ".part" is
// left.
TEST_F(PartFileTest, CommitPutsTheContentUnderTheTargetName) {
  for (const bool released : {false, true}) {
    SCOPED_TRACE(released ? "handle released first" : "handle kept open");
    write_file(tmp_ / "file", testing::to_bytes("old"));
    const Bytes content = seeded_bytes(5000, 7);
    auto part = open("file", content.size());
    ASSERT_TRUE(part.ok()) << render_error(part.error());
    ASSERT_TRUE(part->write_at(2000, std::span(content).subspan(2000)).ok());
    ASSERT_TRUE(part->write_at(0, std::span(content).first(2000)).ok());
    if (released) part->release_handle();
    const Result<void> flushed = part->flush();
    ASSERT_TRUE(flushed.ok()) << render_error(flushed.error());
    const Result<void> committed = part->commit();
    ASSERT_TRUE(committed.ok()) << render_error(committed.error());
    EXPECT_EQ(read_file(tmp_ / "file"), content);
    EXPECT_EQ(names(), std::vector<std::string>{"file"});
  }
}

// Once its handle is closed, the ".part" is found again by name: another
// file put there meanwhile is neither flushed nor renamed over the target.
TEST_F(PartFileTest, PartSwappedAfterItsHandleWasClosedIsNeverCommitted) {
  struct Row {
    const char* name;
    bool flush_first;
    bool swapped;  // another file in its place; otherwise the ".part" is gone
    std::string error;
  };
  const Row rows[] = {
      {"swapped, then committed", false, true, "file.part changed while it was written"},
      {"swapped, then flushed", true, true, "file.part changed while it was written"},
      {"removed", false, false, test::system_error_text("No such file or directory (os error 2)", 2)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    write_file(tmp_ / "file", testing::to_bytes("old"));
    auto part = open("file", 100);
    ASSERT_TRUE(part.ok()) << render_error(part.error());
    ASSERT_TRUE(part->write_at(0, seeded_bytes(100, 8)).ok());
    part->release_handle();
    // The other file is made while the ".part" still exists, so that it
    // cannot be given the number of the ".part" it replaces.
    const Bytes other = seeded_bytes(100, 9);
    if (row.swapped) {
      write_file(tmp_ / "other", other);
      fs::rename(tmp_ / "other", tmp_ / "file.part");
    } else {
      fs::remove(tmp_ / "file.part");
    }
    const Result<void> done = row.flush_first ? part->flush() : part->commit();
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(render_error(done.error()), row.error);
    EXPECT_EQ(read_file(tmp_ / "file"), testing::to_bytes("old"));
    if (row.swapped) {
      EXPECT_EQ(read_file(tmp_ / "file.part"), other);
      const Result<void> committed = part->commit();
      ASSERT_FALSE(committed.ok());
      EXPECT_EQ(render_error(committed.error()), row.error);
      EXPECT_EQ(read_file(tmp_ / "file"), testing::to_bytes("old"));
    }
    fs::remove(tmp_ / "file.part");
  }
}

}  // namespace
}  // namespace quellan
