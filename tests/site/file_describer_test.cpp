// FileDescriber reads a file in pieces but must describe it exactly as
// FileEntry::from_bytes does with the whole file in memory.
#include "file_describer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <span>
#include <vector>

#include "patch/src/chunk/fastcdc.hpp"
#include "scratch_dir.hpp"
#include "seeded_bytes.hpp"

namespace quellan::site {
namespace {

// The stream is closed on return, so the bytes can be read back by whoever opens the path next.
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Collects what the two callbacks of a describe call report, for comparison with the entry it
// returns.
struct Seen {
  std::vector<ChunkRef> chunks;
  std::vector<std::uint8_t> bytes;  // every chunk's bytes, in order
  std::uint64_t read = 0;
};

// Describes the file with a new FileDescriber and records each chunk and each progress report in
// `seen`. The callbacks add to what `seen` already holds, so the caller passes an empty one. The
// path inside the entry is fixed, and the expected entry must be built with the same one.
Result<FileEntry> describe(const std::filesystem::path& path, Seen& seen) {
  FileDescriber describer;
  return describer.describe(
      path, "data/file.bin", false,
      [&](const ChunkRef& chunk, std::span<const std::uint8_t> bytes) -> Result<void> {
        seen.chunks.push_back(chunk);
        // The span does not own its bytes, so they are copied while the callback runs.
        seen.bytes.insert(seen.bytes.end(), bytes.begin(), bytes.end());
        return {};
      },
      [&](std::uint64_t bytes) { seen.read += bytes; });
}

// Sizes around the chunk limits and around the reading buffer (two maximum
// chunks), where a streaming cut could go wrong.
class FileDescriberSizes : public ::testing::TestWithParam<std::uint64_t> {};

// Compares one file size in four ways: the entry against the in-memory result, the chunks handed
// to the consumer against those in the entry, the joined chunk bytes against the file, and the
// progress total against its size. The joined bytes would show a gap, an overlap or a wrong order
// between chunks.
TEST_P(FileDescriberSizes, DescribesTheFileAsFromBytesDoes) {
  testing::ScratchDir dir;
  const std::vector<std::uint8_t> bytes = testing::seeded_bytes(GetParam(), GetParam() + 5);
  write_file(dir.path() / "file.bin", bytes);

  Seen seen;
  const Result<FileEntry> entry = describe(dir.path() / "file.bin", seen);
  ASSERT_TRUE(entry.ok()) << render_error(entry.error());
  EXPECT_EQ(*entry, FileEntry::from_bytes("data/file.bin", bytes, false));
  EXPECT_EQ(seen.chunks, entry->chunks);
  EXPECT_EQ(seen.bytes, bytes);
  // Progress is given in increments, whose sum must be the file size: bytes read once but looked
  // at for two cuts must not count twice.
  EXPECT_EQ(seen.read, bytes.size());
}

// Covers the empty file, a single byte, and sizes at and next to the limits. The last value is
// larger than two full buffers, so the buffer has to be refilled while chunks are still being cut.
INSTANTIATE_TEST_SUITE_P(
    AroundChunkAndBufferLimits, FileDescriberSizes,
    ::testing::Values(0, 1, MIN_CHUNK_SIZE, MIN_CHUNK_SIZE + 1, MAX_CHUNK_SIZE - 1, MAX_CHUNK_SIZE,
                      MAX_CHUNK_SIZE + 1, 2 * MAX_CHUNK_SIZE - 1, 2 * MAX_CHUNK_SIZE,
                      2 * MAX_CHUNK_SIZE + 1, 5 * MAX_CHUNK_SIZE + 777));

TEST(FileDescriber, CutsRunsOfOneByteValueAtTheMaximumSize) {
  // No position in such a run meets a mask, so every cut but the last is a
  // maximum-size one, and each of them needs the full look-ahead.
  testing::ScratchDir dir;
  // Two maximum-size chunks and a rest of 2,097,152 bytes make up the 10,485,760, so each maximum
  // is (10,485,760 - 2,097,152) / 2 = 4,194,304.
  const std::vector<std::uint8_t> zeros(10'485'760);
  write_file(dir.path() / "file.bin", zeros);
  Seen seen;
  const Result<FileEntry> entry = describe(dir.path() / "file.bin", seen);
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(*entry, FileEntry::from_bytes("data/file.bin", zeros, false));
  // Has to be an ASSERT: with fewer chunks, the index 2 below would be out of range.
  ASSERT_EQ(entry->chunks.size(), 3u);
  EXPECT_EQ(entry->chunks[2].size, 2'097'152u);
}

TEST(FileDescriber, StopsAtTheConsumersFailure) {
  testing::ScratchDir dir;
  // Three times the maximum size gives at least three chunks, so a single call proves that the
  // describer stopped early and did not just run out of chunks.
  write_file(dir.path() / "file.bin", testing::seeded_bytes(3 * MAX_CHUNK_SIZE, 1));
  FileDescriber describer;
  int calls = 0;
  const Result<FileEntry> entry = describer.describe(
      dir.path() / "file.bin", "file.bin", false,
      [&](const ChunkRef&, std::span<const std::uint8_t>) -> Result<void> {
        ++calls;
        // The consumer's own error must come back from describe with its text unchanged.
        return EngineError::message("disk full");
      },
      nullptr);
  ASSERT_FALSE(entry.ok());
  EXPECT_EQ(render_error(entry.error()), "disk full");
  EXPECT_EQ(calls, 1);
}

// Covers two kinds of failure, a path that does not exist and one that is a directory. Both must
// give the same form of message, with the path and the system's text.
TEST(FileDescriber, ReportsAFileThatCannotBeRead) {
  testing::ScratchDir dir;
  FileDescriber describer;
  const auto missing = dir.path() / "missing.bin";
  const Result<FileEntry> entry = describer.describe(missing, "missing.bin", false, nullptr, nullptr);
  ASSERT_FALSE(entry.ok());
  EXPECT_EQ(render_error(entry.error()),
            "cannot read " + missing.string() + ": No such file or directory (os error 2)");
  const Result<FileEntry> folder = describer.describe(dir.path(), "x", false, nullptr, nullptr);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(render_error(folder.error()),
            "cannot read " + dir.path().string() + ": Is a directory (os error 21)");
}

// Runs a longer file and then a much shorter one through the same object, so bytes or chunks left
// over from the first would appear in the second entry. The flag also changes from true to false,
// which would reveal a kept value. Both callbacks are null, as neither is required.
TEST(FileDescriber, CanBeReusedFromFileToFile) {
  testing::ScratchDir dir;
  const std::vector<std::uint8_t> first = testing::seeded_bytes(MAX_CHUNK_SIZE + 3, 8);
  const std::vector<std::uint8_t> second = testing::seeded_bytes(MIN_CHUNK_SIZE / 2, 9);
  write_file(dir.path() / "first", first);
  write_file(dir.path() / "second", second);
  FileDescriber describer;
  const Result<FileEntry> a = describer.describe(dir.path() / "first", "first", true, nullptr, nullptr);
  const Result<FileEntry> b = describer.describe(dir.path() / "second", "second", false, nullptr, nullptr);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, FileEntry::from_bytes("first", first, true));
  EXPECT_EQ(*b, FileEntry::from_bytes("second", second, false));
}

}  // namespace
}  // namespace quellan::site
