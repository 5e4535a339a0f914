/*
 * Checks that write_file_atomically leaves either the complete new content or an error, and in
 * both cases no temporary file. Each test works in its own scratch directory, writes through the
 * function, then looks at the result from outside: the content read back, the names in the
 * directory, the permission bits or the error text. The last test covers sync_directory by itself.
 */
#include "atomic_write.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scratch_dir.hpp"

namespace quellan::site {
namespace {

// The span borrows the text's memory, so the text must outlive its use.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The order of a directory listing is unspecified; the callers compare lists of a single name,
// where it cannot matter.
std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(WriteFileAtomically, WritesAndReplacesLeavingOnlyTheTarget) {
  testing::ScratchDir dir;
  const auto target = dir.path() / "manifest.json";
  // The target is new only for the first of the six writes. The others replace it, including long
  // by empty and empty by long, so leftover old bytes would show.
  for (const std::string_view content : {"first", "", "a longer second content"}) {
    for (const SyncDirectory sync : {SyncDirectory::Yes, SyncDirectory::No}) {
      SCOPED_TRACE(content);
      ASSERT_TRUE(write_file_atomically(target, as_bytes(content), sync).ok());
      EXPECT_EQ(read_file(target), content);
      EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"manifest.json"});
    }
  }
}

TEST(WriteFileAtomically, GivesTheUsualPermissionsOfANewFile) {
  // A web server reads the site as another user: a private temporary file
  // renamed into place would be unreadable to it.
  testing::ScratchDir dir;
  // A fixed mask makes the result independent of the caller's: 0666 without the bits of 022 is
  // 0644. The old mask is restored before the first assertion, because a failing ASSERT returns
  // from the test at once.
  const mode_t previous = ::umask(022);
  const Result<void> written = write_file_atomically(dir.path() / "c", as_bytes("x"), SyncDirectory::No);
  ::umask(previous);
  ASSERT_TRUE(written.ok());
  struct stat info {};
  ASSERT_EQ(::stat((dir.path() / "c").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(WriteFileAtomically, FailsWithThePathAndTheSystemsText) {
  testing::ScratchDir dir;
  const auto target = dir.path() / "no-such-folder" / "chunk";
  const Result<void> written = write_file_atomically(target, as_bytes("x"), SyncDirectory::Yes);
  ASSERT_FALSE(written.ok());
  // The message must name the target the caller asked for, not a temporary file.
  EXPECT_EQ(render_error(written.error()),
            "cannot write " + target.string() + ": No such file or directory (os error 2)");

  // A failed rename (onto a non-empty folder) removes the temporary file.
  std::filesystem::create_directories(dir.path() / "taken" / "inside");
  const Result<void> blocked =
      write_file_atomically(dir.path() / "taken", as_bytes("x"), SyncDirectory::No);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"taken"});
}

TEST(SyncDirectory, FailsForAMissingDirectory) {
  testing::ScratchDir dir;
  const Result<void> synced = sync_directory(dir.path() / "missing");
  ASSERT_FALSE(synced.ok());
  EXPECT_EQ(render_error(synced.error()), "cannot write " + (dir.path() / "missing").string() +
                                              ": No such file or directory (os error 2)");
  // An existing directory succeeds, so the failure above comes from the missing path alone.
  EXPECT_TRUE(sync_directory(dir.path()).ok());
}

}  // namespace
}  // namespace quellan::site
