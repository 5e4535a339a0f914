// write_atomic on POSIX: permissions under a umask, and symbolic links.
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "files/write_atomic.hpp"
#include "write_atomic_fixture.hpp"

namespace quellan {
namespace {

// A web server reads a site as another user: every written file gets the
// permissions of a new file (0666 less the umask), with execute permission
// where read permission is given for an executable, whatever a leftover
// ".part" file of an earlier write had.
TEST_F(WriteAtomic, GivesThePermissionsOfANewFile) {
  struct Row {
    const char* name;
    mode_t umask;
    FileMode mode;
    std::optional<mode_t> leftover;  // a ".part" file with these permissions
    mode_t expected;
  };
  const Row rows[] = {
      {"regular", 022, FileMode::Regular, std::nullopt, 0644},
      {"regular, private umask", 077, FileMode::Regular, std::nullopt, 0600},
      {"regular over a private leftover", 022, FileMode::Regular, 0600, 0644},
      {"regular over an executable leftover", 022, FileMode::Regular, 0755, 0644},
      {"executable", 022, FileMode::Executable, std::nullopt, 0755},
      {"executable, group umask", 027, FileMode::Executable, std::nullopt, 0750},
      {"executable over a private leftover", 022, FileMode::Executable, 0600, 0755},
      {"owner only", 022, FileMode::OwnerOnly, std::nullopt, 0600},
      {"owner only, open umask", 0, FileMode::OwnerOnly, std::nullopt, 0600},
      {"owner only over an open leftover", 0, FileMode::OwnerOnly, 0666, 0600},
      {"owner only, umask without the owner's write", 0200, FileMode::OwnerOnly, std::nullopt, 0600},
  };
  const fs::path target = dir_ / "file";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.leftover) {
      put(part_path(target), "leftover");
      ASSERT_EQ(::chmod(part_path(target).c_str(), *row.leftover), 0);
    }
    const mode_t previous = ::umask(row.umask);
    const Result<void> written = write_atomic(target, bytes("content"), row.mode);
    ::umask(previous);
    ASSERT_TRUE(written.ok()) << render_error(written.error());
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, row.expected);
    EXPECT_EQ(read(target), "content");
  }
}

TEST_F(WriteAtomic, LeftoverPartLinkIsReplacedNotFollowed) {
  const fs::path elsewhere = dir_ / "elsewhere";
  put(elsewhere, "untouched");
  fs::create_symlink(elsewhere, dir_ / "chunk.part");
  ASSERT_TRUE(write_atomic(dir_ / "chunk", bytes("new")).ok());
  EXPECT_EQ(read(dir_ / "chunk"), "new");
  EXPECT_EQ(read(elsewhere), "untouched");
  EXPECT_EQ(names(), (std::vector<std::string>{"chunk", "elsewhere"}));
}

// A writer works in the folder it was given, even when that folder's path
// is made to lead elsewhere while the write is under way.
TEST_F(WriteAtomic, WriterInAnOpenFolderIsNotRedirectedByALinkSwappedIn) {
  fs::create_directories(dir_ / "folder");
  fs::create_directories(dir_ / "elsewhere");
  auto folder = DirHandle::open_root(dir_ / "folder");
  ASSERT_TRUE(folder.ok());
  auto writer = AtomicWriter::create(*folder, "file");
  ASSERT_TRUE(writer.ok());
  fs::rename(dir_ / "folder", dir_ / "moved");
  fs::create_symlink(dir_ / "elsewhere", dir_ / "folder");
  ASSERT_TRUE(writer->write(bytes("content")).ok());
  ASSERT_TRUE(writer->commit().ok());
  EXPECT_EQ(read(dir_ / "moved" / "file"), "content");
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
}

TEST_F(WriteAtomic, ExecutableModeAddsExecuteWhereReadIsAllowed) {
  const fs::path target = dir_ / "game";
  ASSERT_TRUE(write_atomic(target, bytes("#!/bin/sh\n"), FileMode::Executable).ok());
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, (st.st_mode & 0444) >> 2);
  EXPECT_NE(st.st_mode & 0100, 0u);

  ASSERT_TRUE(write_atomic(target, bytes("data"), FileMode::Regular).ok());
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0u);
}

// A private key is never open to others, not even while it is written: its
// ".part" is already 0600 when created, before a byte goes in.
TEST_F(WriteAtomic, OwnerOnlyFileIsPrivateFromItsCreation) {
  const fs::path target = dir_ / "key.pem";
  const mode_t previous = ::umask(0);
  Result<AtomicWriter> writer = AtomicWriter::create(target, FileMode::OwnerOnly);
  ::umask(previous);
  ASSERT_TRUE(writer.ok()) << render_error(writer.error());
  struct stat st {};
  ASSERT_EQ(::stat(part_path(target).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_TRUE(writer->write(bytes("secret")).ok());
  ASSERT_TRUE(writer->commit().ok());
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace quellan
