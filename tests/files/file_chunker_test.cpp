#include "files/file_chunker.hpp"
#include "files/os_error.hpp"

#include <gtest/gtest.h>

#include "patch/src/chunk/fastcdc.hpp"
#include "seeded_bytes.hpp"
#include "temp_dir.hpp"
#include "test_site.hpp"

namespace quellan {
namespace {

using testing::Bytes;

// Reading in pieces must give exactly the cuts of the whole file in memory,
// also when a cut straddles the point where the reader refills.
TEST(FileChunker, GivesTheSameCutsAsTheWholeFile) {
  testing::TempDir dir;
  const std::size_t sizes[] = {0,
                               1,
                               // where the reader's first, small buffer fills
                               (64u << 10) - 1,
                               64u << 10,
                               (64u << 10) + 1,
                               MIN_CHUNK_SIZE - 1,
                               MIN_CHUNK_SIZE + 1,
                               MAX_CHUNK_SIZE,
                               2 * MAX_CHUNK_SIZE - 1,
                               2 * MAX_CHUNK_SIZE,
                               2 * MAX_CHUNK_SIZE + 1,
                               23u << 20};
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    Bytes content = testing::seeded_bytes(size, size + 7);
    // Long runs of one byte force maximum-size cuts next to content-defined ones.
    if (size > 3 * MAX_CHUNK_SIZE) std::fill(content.begin() + 1000, content.begin() + (9 << 20), 0);
    const auto path = dir / "file";
    testing::write_file(path, content);

    std::vector<Bytes> expected;
    for (const ChunkCut cut : split_chunks(content)) {
      const auto first = content.begin() + static_cast<std::ptrdiff_t>(cut.offset);
      expected.emplace_back(first, first + static_cast<std::ptrdiff_t>(cut.length));
    }
    auto chunker = FileChunker::open(path);
    ASSERT_TRUE(chunker.ok());
    std::vector<Bytes> actual;
    std::uint64_t handed_out = 0;
    for (;;) {
      auto piece = chunker->next();
      ASSERT_TRUE(piece.ok());
      if (piece->empty()) break;
      actual.emplace_back(piece->begin(), piece->end());
      // Reading runs ahead of the cuts by at most the buffer.
      handed_out += piece->size();
      EXPECT_GE(chunker->bytes_read(), handed_out);
      EXPECT_LE(chunker->bytes_read(), handed_out + 2 * MAX_CHUNK_SIZE);
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(chunker->bytes_read(), size);
  }
}

TEST(FileChunker, MissingFileIsTheSystemsError) {
  testing::TempDir dir;
  auto chunker = FileChunker::open(dir / "absent");
  ASSERT_FALSE(chunker.ok());
#ifdef _WIN32
  EXPECT_EQ(render_error(chunker.error()), render_error(os_error(2)));  // ERROR_FILE_NOT_FOUND
#else
  EXPECT_EQ(render_error(chunker.error()), "No such file or directory (os error 2)");
#endif
}

}  // namespace
}  // namespace quellan
