#include "files/file_reader.hpp"
#include "files/os_error.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "seeded_bytes.hpp"
#include "temp_dir.hpp"
#include "test_site.hpp"

namespace quellan {
namespace {

using testing::Bytes;

// A whole file up to a limit: all of it when it fits, else exactly one byte
// more than the limit, so the caller can tell "too large" without reading on.
TEST(ReadWholeFile, ReadsAtMostOneByteOverTheLimit) {
  struct Row {
    std::size_t size;
    std::uint64_t limit;
  };
  constexpr std::size_t MIB = 1u << 20;
  const Row rows[] = {
      {0, 0},
      {0, 10},
      {1, 0},
      {1, 1},
      {999, 1000},
      {1000, 1000},
      {1001, 1000},
      {5000, 1000},
      {MIB - 1, MIB},  // around the first read step
      {MIB, MIB},
      {MIB + 1, MIB},
      {3 * MIB + 17, 10 * MIB},  // several growing steps
      {3 * MIB + 17, 2 * MIB},
      {3 * MIB + 17, UINT64_MAX},
  };
  testing::TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.size) + " bytes, limit " + std::to_string(row.limit));
    const Bytes content = testing::seeded_bytes(row.size, row.size);
    testing::write_file(dir / "file", content);
    auto read = read_whole_file(dir / "file", row.limit);
    ASSERT_TRUE(read.ok()) << render_error(read.error());
    const std::size_t expected =
        row.limit < row.size ? static_cast<std::size_t>(row.limit) + 1 : row.size;
    EXPECT_EQ(*read, Bytes(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(expected)));
  }
}

TEST(ReadWholeFile, FailsWithTheSystemsTextAlone) {
  testing::TempDir dir;
  struct Row {
    std::filesystem::path path;
    std::string message;
  };
#ifdef _WIN32
  // Windows' words differ between versions and Wine: the codes are the
  // point (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED).
  const Row rows[] = {
      {dir / "absent", render_error(os_error(2))},
      {dir.path(), render_error(os_error(5))},
  };
#else
  const Row rows[] = {
      {dir / "absent", "No such file or directory (os error 2)"},
      {dir.path(), "Is a directory (os error 21)"},
  };
#endif
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path.string());
    auto read = read_whole_file(row.path, UINT64_MAX);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(render_error(read.error()), row.message);
  }
}

}  // namespace
}  // namespace quellan
