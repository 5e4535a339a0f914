// describe_file reads a file in pieces but must describe it exactly as
// FileEntry::from_bytes does with the whole file in memory.
#include "files/file_describer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "patch/src/chunk/fastcdc.hpp"
#include "seeded_bytes.hpp"
#include "system_error_text.hpp"
#include "temp_dir.hpp"
#include "test_site.hpp"

namespace quellan {
namespace {

using testing::Bytes;

struct Seen {
  std::vector<ChunkRef> chunks;
  Bytes bytes;  // every chunk's bytes, in order
  std::uint64_t read = 0;
};

Result<FileEntry> describe(const std::filesystem::path& path, Seen& seen) {
  return describe_file(
      path, "data/file.bin", false,
      [&](const ChunkRef& chunk, std::span<const std::uint8_t> bytes) -> Result<void> {
        seen.chunks.push_back(chunk);
        seen.bytes.insert(seen.bytes.end(), bytes.begin(), bytes.end());
        return {};
      },
      [&](std::uint64_t bytes) { seen.read += bytes; });
}

// Sizes around the chunk limits and around the reading buffer (two maximum
// chunks), where a streaming cut could go wrong.
class DescribeFileSizes : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(DescribeFileSizes, DescribesTheFileAsFromBytesDoes) {
  testing::TempDir dir;
  const Bytes bytes = testing::seeded_bytes(GetParam(), GetParam() + 5);
  testing::write_file(dir / "file.bin", bytes);

  Seen seen;
  const Result<FileEntry> entry = describe(dir / "file.bin", seen);
  ASSERT_TRUE(entry.ok()) << render_error(entry.error());
  EXPECT_EQ(*entry, FileEntry::from_bytes("data/file.bin", bytes, false));
  EXPECT_EQ(seen.chunks, entry->chunks);
  EXPECT_EQ(seen.bytes, bytes);
  EXPECT_EQ(seen.read, bytes.size());
}

INSTANTIATE_TEST_SUITE_P(
    AroundChunkAndBufferLimits, DescribeFileSizes,
    ::testing::Values(0, 1, MIN_CHUNK_SIZE, MIN_CHUNK_SIZE + 1, MAX_CHUNK_SIZE - 1, MAX_CHUNK_SIZE,
                      MAX_CHUNK_SIZE + 1, 2 * MAX_CHUNK_SIZE - 1, 2 * MAX_CHUNK_SIZE,
                      2 * MAX_CHUNK_SIZE + 1, 5 * MAX_CHUNK_SIZE + 777));

TEST(DescribeFile, CutsRunsOfOneByteValueAtTheMaximumSize) {
  // No position in such a run meets a mask, so every cut but the last is a
  // maximum-size one, and each of them needs the full look-ahead.
  testing::TempDir dir;
  const Bytes zeros(10'485'760);
  testing::write_file(dir / "file.bin", zeros);
  Seen seen;
  const Result<FileEntry> entry = describe(dir / "file.bin", seen);
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(*entry, FileEntry::from_bytes("data/file.bin", zeros, false));
  ASSERT_EQ(entry->chunks.size(), 3u);
  EXPECT_EQ(entry->chunks[2].size, 2'097'152u);
}

TEST(DescribeFile, StopsAtTheConsumersFailure) {
  testing::TempDir dir;
  testing::write_file(dir / "file.bin", testing::seeded_bytes(3 * MAX_CHUNK_SIZE, 1));
  int calls = 0;
  const Result<FileEntry> entry = describe_file(
      dir / "file.bin", "file.bin", false,
      [&](const ChunkRef&, std::span<const std::uint8_t>) -> Result<void> {
        ++calls;
        return EngineError::message("disk full");
      },
      nullptr);
  ASSERT_FALSE(entry.ok());
  EXPECT_EQ(render_error(entry.error()), "disk full");
  EXPECT_EQ(calls, 1);
}

TEST(DescribeFile, ReportsAFileThatCannotBeRead) {
  testing::TempDir dir;
  const auto missing = dir / "missing.bin";
  const Result<FileEntry> entry = describe_file(missing, "missing.bin", false, nullptr, nullptr);
  ASSERT_FALSE(entry.ok());
  EXPECT_EQ(render_error(entry.error()),
            "cannot read " + missing.string() + ": " +
                test::system_error_text("No such file or directory (os error 2)", 2));
  const Result<FileEntry> folder = describe_file(dir.path(), "x", false, nullptr, nullptr);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(render_error(folder.error()),
            "cannot read " + dir.path().string() + ": " +
                test::system_error_text("Is a directory (os error 21)", 5));
}

// A small file after a large one: nothing of the first file's bytes (left in
// memory the reading buffer may reuse) shows in the second's entry.
TEST(DescribeFile, DescribesFileAfterFileEachOnItsOwn) {
  testing::TempDir dir;
  const Bytes first = testing::seeded_bytes(MAX_CHUNK_SIZE + 3, 8);
  const Bytes second = testing::seeded_bytes(MIN_CHUNK_SIZE / 2, 9);
  testing::write_file(dir / "first", first);
  testing::write_file(dir / "second", second);
  const Result<FileEntry> a = describe_file(dir / "first", "first", true, nullptr, nullptr);
  const Result<FileEntry> b = describe_file(dir / "second", "second", false, nullptr, nullptr);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, FileEntry::from_bytes("first", first, true));
  EXPECT_EQ(*b, FileEntry::from_bytes("second", second, false));
}

}  // namespace
}  // namespace quellan
