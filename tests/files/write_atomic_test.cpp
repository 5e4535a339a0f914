#include "files/write_atomic.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellan {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class WriteAtomic : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quellan-write-atomic-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static Bytes bytes(const std::string& text) { return {text.begin(), text.end()}; }
  // The directory's entries, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  fs::path dir_;
};

TEST_F(WriteAtomic, CreatesOrReplacesTheTargetAndLeavesNothingElse) {
  const fs::path target = dir_ / "file.bin";
  for (const std::string content : {"first", "", "second, longer content"}) {
    for (const DirectorySync sync : {DirectorySync::Now, DirectorySync::Later}) {
      SCOPED_TRACE(content + (sync == DirectorySync::Now ? " now" : " later"));
      ASSERT_TRUE(write_atomic(target, bytes(content), FileMode::Regular, sync).ok());
      EXPECT_EQ(read(target), content);
      EXPECT_EQ(names(), std::vector<std::string>{"file.bin"});
    }
  }
}

TEST_F(WriteAtomic, PartNameKeepsTheExtension) {
  EXPECT_EQ(part_path("/a/b/game.exe"), fs::path("/a/b/game.exe.part"));
  EXPECT_EQ(part_path("s/0123abcd"), fs::path("s/0123abcd.part"));
}

// What gc takes for a leftover of an interrupted write, and nothing else.
TEST(IsPartName, MatchesOnlyNamesThatPartPathGives) {
  struct Row {
    std::string_view name;
    bool part;
  };
  const Row rows[] = {
      {"manifest.json.part", true},
      {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.part", true},
      {"x.part", true},
      {"manifest.json", false},
      {".part", false},  // no name before the suffix
      {"part", false},
      {"x.par", false},
      {"x.partial", false},
      {"x.part.json", false},
      {"x.Part", false},
      {"x.part ", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_part_name(row.name), row.part);
  }
  EXPECT_TRUE(is_part_name(part_path("s/0123abcd").filename().string()));
}

TEST_F(WriteAtomic, LeftoverPartFileIsReplaced) {
  const fs::path target = dir_ / "chunk";
  put(dir_ / "chunk.part", std::string(1000, 'x'));
  ASSERT_TRUE(write_atomic(target, bytes("new")).ok());
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"chunk"});
}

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

// A hard link shares the other file's content and permissions: opening it
// would overwrite that file and make it executable.
TEST_F(WriteAtomic, LeftoverPartHardLinkIsReplacedNotWrittenThrough) {
  const fs::path elsewhere = dir_ / "elsewhere";
  put(elsewhere, "untouched");
  fs::permissions(elsewhere, fs::perms(0644));
  fs::create_hard_link(elsewhere, dir_ / "game.part");
  ASSERT_TRUE(write_atomic(dir_ / "game", bytes("new"), FileMode::Executable).ok());
  EXPECT_EQ(read(dir_ / "game"), "new");
  EXPECT_EQ(read(elsewhere), "untouched");
  EXPECT_EQ(fs::status(elsewhere).permissions(), fs::perms(0644));
  EXPECT_EQ(fs::hard_link_count(elsewhere), 1u);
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

TEST_F(WriteAtomic, DiscardedWriterRemovesItsPartAndKeepsTheTarget) {
  const fs::path target = dir_ / "file";
  put(target, "old");
  auto writer = AtomicWriter::create(target);
  ASSERT_TRUE(writer.ok());
  ASSERT_TRUE(writer->write(bytes("half of the new")).ok());
  writer->discard();
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"file"});
}

TEST_F(WriteAtomic, MissingDirectoryFailsWithTheSystemsTextAlone) {
  auto r = write_atomic(dir_ / "missing" / "file", bytes("x"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(render_error(r.error()), "No such file or directory (os error 2)");
}

// A failed rename leaves the target as it was, and takes its ".part" file
// away with it.
TEST_F(WriteAtomic, TargetThatIsADirectoryIsNotReplaced) {
  fs::create_directories(dir_ / "taken" / "inner");
  auto r = write_atomic(dir_ / "taken", bytes("x"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(render_error(r.error()), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(dir_ / "taken" / "inner"));
  EXPECT_EQ(names(), (std::vector<std::string>{"taken"}));
}

TEST_F(WriteAtomic, SyncDirectoryFlushesAnExistingDirectoryOnly) {
  EXPECT_TRUE(sync_directory(dir_).ok());
  auto r = sync_directory(dir_ / "missing");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(render_error(r.error()), "No such file or directory (os error 2)");
}

// A writer dropped without a commit (a failure on the way) leaves the old
// content and no ".part" file to take up space.
TEST_F(WriteAtomic, UncommittedWriterLeavesTheOldContentAndNoPart) {
  const fs::path target = dir_ / "file";
  put(target, "old");
  {
    auto writer = AtomicWriter::create(target);
    ASSERT_TRUE(writer.ok());
    ASSERT_TRUE(writer->write(bytes("half of the new")).ok());
  }
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"file"});
}

TEST_F(WriteAtomic, StreamedPiecesFormTheFile) {
  const fs::path target = dir_ / "file";
  auto writer = AtomicWriter::create(target);
  ASSERT_TRUE(writer.ok());
  for (const char* piece : {"a", "bc", "", "def"}) ASSERT_TRUE(writer->write(bytes(piece)).ok());
  EXPECT_FALSE(fs::exists(target));
  ASSERT_TRUE(writer->commit().ok());
  EXPECT_EQ(read(target), "abcdef");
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

// IfExists::Fail writes a new file only: whatever is at the target (a file,
// a link, a folder) stays as it was, and no ".part" is left.
TEST_F(WriteAtomic, IfExistsFailNeverReplacesTheTarget) {
  const fs::path target = dir_ / "key.pem";
  ASSERT_TRUE(write_atomic(target, bytes("first"), FileMode::OwnerOnly, DirectorySync::Now,
                           IfExists::Fail)
                  .ok());
  EXPECT_EQ(read(target), "first");

  struct Row {
    const char* name;
    void (*make)(const fs::path& at);
  };
  const Row rows[] = {
      {"a file", [](const fs::path& at) { put(at, "kept"); }},
      {"a dangling link", [](const fs::path& at) { fs::create_symlink("nowhere", at); }},
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(target);
    row.make(target);
    const auto before = fs::symlink_status(target).type();
    const Result<void> written = write_atomic(target, bytes("second"), FileMode::OwnerOnly,
                                              DirectorySync::Now, IfExists::Fail);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(render_error(written.error()), "File exists (os error 17)");
    EXPECT_EQ(fs::symlink_status(target).type(), before);
    if (before == fs::file_type::regular) {
      EXPECT_EQ(read(target), "kept");
    }
    EXPECT_EQ(names(), std::vector<std::string>{"key.pem"});
  }
}

}  // namespace
}  // namespace quellan
