// PartFile on POSIX: leftovers that lead elsewhere (links, second names,
// FIFOs), permission bits, and offsets past 4 GiB.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "files/part_file.hpp"
#include "part_file_fixture.hpp"
#include "files/write_atomic.hpp"
#include "open_folder.hpp"
#include "seeded_bytes.hpp"
#include "temp_dir.hpp"
#include "test_site.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::read_file;
using testing::seeded_bytes;
using testing::to_bytes;
using testing::write_file;

class PartFilePosix : public testing::PartFileFolder {
 protected:
  static struct stat entry_stat(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
  }
};

// Resumed, any of these would carry the writes, or the executable mode, to
// another file, or block on a FIFO: each is replaced by a new file of its
// own, and whatever it led to is left as it was.
TEST_F(PartFilePosix, LeftoverThatLeadsElsewhereIsReplacedNotWrittenThrough) {
  struct Row {
    const char* name;
    std::function<bool(const fs::path& part, const fs::path& elsewhere)> make;  // false: cannot here
  };
  const Row rows[] = {
      {"a link to a file", [](const fs::path& part, const fs::path& elsewhere) {
         fs::create_symlink(elsewhere, part);
         return true;
       }},
      {"a dangling link", [](const fs::path& part, const fs::path& elsewhere) {
         fs::create_symlink(elsewhere.parent_path() / "missing", part);
         return true;
       }},
      {"a second name of a file", [](const fs::path& part, const fs::path& elsewhere) {
         fs::create_hard_link(elsewhere, part);
         return true;
       }},
      {"a FIFO", [](const fs::path& part, const fs::path&) { return ::mkfifo(part.c_str(), 0644) == 0; }},
      {"another user's file", [](const fs::path& part, const fs::path&) {
         write_file(part, seeded_bytes(100, 1));
         return ::geteuid() == 0 && ::chown(part.c_str(), 4242, 4242) == 0;
       }},
  };
  const fs::path elsewhere = tmp_ / "elsewhere";
  const fs::path part_path = tmp_ / "game.part";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    write_file(elsewhere, to_bytes("untouched"));
    fs::permissions(elsewhere, fs::perms(0644));
    if (!row.make(part_path, elsewhere)) {
      std::cout << "cannot make " << row.name << " here; skipped\n";
      fs::remove(part_path);
      continue;
    }
    auto part = open("game", 100, FileMode::Executable, LeftoverPart::Resume);
    ASSERT_TRUE(part.ok()) << render_error(part.error());
    EXPECT_EQ(part->kept_bytes(), 0u);
    const Bytes content = seeded_bytes(100, 2);
    ASSERT_TRUE(part->write_at(0, content).ok());
    const struct stat st = entry_stat(part_path);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(read_file(part_path), content);
    EXPECT_EQ(read_file(elsewhere), to_bytes("untouched"));
    EXPECT_EQ(fs::status(elsewhere).permissions(), fs::perms(0644));
    EXPECT_EQ(fs::hard_link_count(elsewhere), 1u);
    EXPECT_FALSE(fs::exists(tmp_ / "missing"));
    part->discard();
  }
}

// Execute permission wherever read permission is given, for an executable;
// none for a regular file: on a new ".part" under any umask, on a resumed
// one whatever it had, and on the file once committed.
TEST_F(PartFilePosix, ModeGivesExecuteWhereReadIsGiven) {
  struct Row {
    const char* name;
    mode_t umask;
    FileMode mode;
    std::optional<mode_t> leftover;  // a resumed ".part" with these permissions
    mode_t expected;
  };
  const Row rows[] = {
      {"executable", 022, FileMode::Executable, std::nullopt, 0755},
      {"executable, group umask", 027, FileMode::Executable, std::nullopt, 0750},
      {"executable, private umask", 077, FileMode::Executable, std::nullopt, 0700},
      {"executable over a regular leftover", 022, FileMode::Executable, 0644, 0755},
      {"executable over a private leftover", 022, FileMode::Executable, 0600, 0700},
      {"regular", 022, FileMode::Regular, std::nullopt, 0644},
      {"regular, private umask", 077, FileMode::Regular, std::nullopt, 0600},
      {"regular over an executable leftover", 022, FileMode::Regular, 0755, 0644},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.leftover) {
      write_file(tmp_ / "game.part", seeded_bytes(10, 3));
      ASSERT_EQ(::chmod((tmp_ / "game.part").c_str(), *row.leftover), 0);
    }
    const mode_t previous = ::umask(row.umask);
    auto part = open("game", 10, row.mode, LeftoverPart::Resume);
    ::umask(previous);
    ASSERT_TRUE(part.ok()) << render_error(part.error());
    EXPECT_EQ(part->kept_bytes(), row.leftover ? 10u : 0u);
    EXPECT_EQ(entry_stat(tmp_ / "game.part").st_mode & 07777, row.expected);
    ASSERT_TRUE(part->flush().ok());
    ASSERT_TRUE(part->commit().ok());
    EXPECT_EQ(entry_stat(tmp_ / "game").st_mode & 07777, row.expected);
  }
}

// Offsets are 64-bit all the way down: a piece past 4 GiB lands there (the
// file is sparse; nothing but the pieces takes room).
TEST_F(PartFilePosix, WritesAndReadsPastFourGibibytes) {
  constexpr std::uint64_t SIZE = (5ull << 30) + 3;
  auto part = open("big", SIZE, FileMode::Regular, LeftoverPart::Replace);
  ASSERT_TRUE(part.ok()) << render_error(part.error());
  EXPECT_EQ(fs::file_size(tmp_ / "big.part"), SIZE);
  const Bytes high = seeded_bytes(5000, 4);
  const Bytes last = seeded_bytes(3, 5);
  ASSERT_TRUE(part->write_at((4ull << 30) + 1, high).ok());
  ASSERT_TRUE(part->write_at(SIZE - 3, last).ok());
  const auto read = [&](std::uint64_t offset, std::size_t length) {
    Bytes bytes(length, 0xee);
    EXPECT_TRUE(part->read_at(offset, bytes).ok());
    return bytes;
  };
  EXPECT_EQ(read((4ull << 30) + 1, high.size()), high);
  EXPECT_EQ(read(SIZE - 3, 3), last);
  EXPECT_EQ(read(1ull << 30, 100), Bytes(100, 0));  // the low 32 bits of the high piece's offset
  EXPECT_EQ(fs::file_size(tmp_ / "big.part"), SIZE);
  part->discard();
}

// A link put in the ".part"'s place while its handle was closed is not
// followed: the commit fails and neither the target nor the link's target
// changes.
TEST_F(PartFilePosix, LinkSwappedInAfterTheHandleWasClosedIsNotFollowed) {
  write_file(tmp_ / "game", to_bytes("old"));
  write_file(tmp_ / "elsewhere", to_bytes("untouched"));
  auto part = open("game", 10, FileMode::Regular, LeftoverPart::Replace);
  ASSERT_TRUE(part.ok()) << render_error(part.error());
  ASSERT_TRUE(part->write_at(0, seeded_bytes(10, 6)).ok());
  part->release_handle();
  fs::create_symlink(tmp_ / "elsewhere", tmp_ / "link");
  fs::rename(tmp_ / "link", tmp_ / "game.part");
  const Result<void> committed = part->commit();
  ASSERT_FALSE(committed.ok());
  EXPECT_EQ(render_error(committed.error()), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(read_file(tmp_ / "game"), to_bytes("old"));
  EXPECT_EQ(read_file(tmp_ / "elsewhere"), to_bytes("untouched"));
  EXPECT_TRUE(fs::is_symlink(tmp_ / "game.part"));
}

}  // namespace
}  // namespace quellan
