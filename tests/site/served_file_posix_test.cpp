// Permission bits and links in a served site (Wine has neither for the
// Windows build).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "files/write_atomic.hpp"
#include "served_file_fixture.hpp"

namespace quellan::site {
namespace {

// Only what anyone may read is served: a file its owner keeps to himself
// (or to his group) is not found, however published its name.
TEST_F(ServedFileTest, ServesOnlyFilesOthersMayRead) {
  struct Row {
    mode_t mode;
    Status status;
  };
  const Row rows[] = {
      {0644, Status::Found},    {0444, Status::Found},    {0604, Status::Found},
      {0600, Status::NotFound}, {0640, Status::NotFound}, {0400, Status::NotFound},
      {0000, Status::NotFound},
  };
  const std::filesystem::path chunk = root_ / CHUNK.substr(1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    ASSERT_EQ(::chmod(chunk.c_str(), row.mode), 0);
    EXPECT_EQ(std::get<0>(look_up(CHUNK)), row.status);
  }
}

// What the publisher writes (FileMode::Regular, under the usual umask) is
// served.
TEST_F(ServedFileTest, ServesAFileWrittenAsPublished) {
  const std::string id = std::string(64, 'e');
  const mode_t previous = ::umask(022);
  const Result<void> written =
      write_atomic(root_ / "download" / "chunks" / id, std::vector<std::uint8_t>{1, 2, 3});
  ::umask(previous);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(std::get<0>(look_up("/download/chunks/" + id)), Status::Found);
}

// No link below the site folder is followed, wherever it points.
TEST_F(ServedFileTest, FollowsNoLink) {
  const std::filesystem::path chunks = root_ / "download" / "chunks";
  std::filesystem::create_symlink(dir_.path() / "secret", chunks / std::string(64, '1'));
  std::filesystem::create_symlink(root_ / "release.key", chunks / std::string(64, '2'));
  std::filesystem::create_symlink(CHUNK_ID, chunks / std::string(64, '3'));
  std::filesystem::remove_all(root_ / "download" / "macos");
  std::filesystem::create_directory_symlink("linux-x86_64", root_ / "download" / "macos");
  for (const char digit : {'1', '2', '3'}) {
    SCOPED_TRACE(digit);
    EXPECT_EQ(std::get<0>(look_up("/download/chunks/" + std::string(64, digit))), Status::NotFound);
  }
  EXPECT_EQ(std::get<0>(look_up("/download/macos/manifest.json")), Status::NotFound);
}

}  // namespace
}  // namespace quellan::site
