// PartFile on Windows: leftovers that lead elsewhere (second names, reparse
// points) or are read-only, a read-only target, offsets past 4 GiB (the
// high half of an OVERLAPPED offset), and the room on a folder's volume.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "files/disk_space.hpp"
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

DWORD attributes_of(const fs::path& path) { return ::GetFileAttributesW(path.c_str()); }

// Makes `at` a symbolic link to `target`; false where the system will not
// (no privilege and no developer mode; Wine reports success and makes none).
bool make_symlink(const fs::path& at, const fs::path& target, bool folder) {
  const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (!::CreateSymbolicLinkW(at.c_str(), target.c_str(), flags)) return false;
  const DWORD attributes = attributes_of(at);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// What an entry is, seen through a handle that shares everything (a reader
// that does not share deletion is refused while a PartFile is open).
BY_HANDLE_FILE_INFORMATION entry_info(const fs::path& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  EXPECT_NE(handle, INVALID_HANDLE_VALUE) << path;
  if (handle == INVALID_HANDLE_VALUE) return info;
  EXPECT_TRUE(::GetFileInformationByHandle(handle, &info));
  ::CloseHandle(handle);
  return info;
}

class PartFileWindows : public testing::PartFileFolder {};

// Resumed, a second name or a reparse point would carry the writes to
// another file, and a read-only file cannot be written: each is replaced by
// a new file of its own, and whatever it led to is left as it was.
TEST_F(PartFileWindows, LeftoverThatLeadsElsewhereOrIsReadOnlyIsReplaced) {
  struct Row {
    const char* name;
    std::function<bool(const fs::path& part, const fs::path& elsewhere)> make;  // false: cannot here
  };
  const Row rows[] = {
      {"a second name of a file", [](const fs::path& part, const fs::path& elsewhere) {
         return ::CreateHardLinkW(part.c_str(), elsewhere.c_str(), nullptr) != FALSE;
       }},
      {"a read-only file", [](const fs::path& part, const fs::path&) {
         write_file(part, seeded_bytes(100, 1));
         return ::SetFileAttributesW(part.c_str(), FILE_ATTRIBUTE_READONLY) != FALSE;
       }},
      {"a symbolic link to a file", [](const fs::path& part, const fs::path& elsewhere) {
         return make_symlink(part, elsewhere, false);
       }},
      {"a symbolic link to a folder", [](const fs::path& part, const fs::path& elsewhere) {
         return make_symlink(part, elsewhere.parent_path(), true);
       }},
  };
  const fs::path outside = tmp_.path() / "outside";
  const fs::path elsewhere = outside / "elsewhere";
  const fs::path part_path = tmp_.path() / "game.part";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    write_file(elsewhere, to_bytes("untouched"));
    if (!row.make(part_path, elsewhere)) {
      std::cout << "cannot make " << row.name << " here; skipped\n";
      ::SetFileAttributesW(part_path.c_str(), FILE_ATTRIBUTE_NORMAL);
      fs::remove(part_path);
      continue;
    }
    auto part = open("game", 100, LeftoverPart::Resume);
    ASSERT_TRUE(part.ok()) << render_error(part.error());
    EXPECT_EQ(part->kept_bytes(), 0u);
    EXPECT_EQ(read_at(*part, 0, 100), Bytes(100, 0));
    const Bytes content = seeded_bytes(100, 2);
    ASSERT_TRUE(part->write_at(0, content).ok());
    const BY_HANDLE_FILE_INFORMATION info = entry_info(part_path);
    EXPECT_EQ(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY |
                                       FILE_ATTRIBUTE_READONLY),
              0u);
    EXPECT_EQ(info.nNumberOfLinks, 1u);
    part->release_handle();
    EXPECT_EQ(read_file(part_path), content);
    EXPECT_EQ(read_file(elsewhere), to_bytes("untouched"));
    EXPECT_EQ(entry_info(elsewhere).nNumberOfLinks, 1u);
    EXPECT_EQ(attributes_of(elsewhere) & FILE_ATTRIBUTE_READONLY, 0u);
    part->discard();
    EXPECT_EQ(attributes_of(part_path), INVALID_FILE_ATTRIBUTES);
  }
}

// A ".part" kept whole from a dropped PartFile is resumed as it is, with
// the one name it has.
TEST_F(PartFileWindows, LeftoverPlainFileIsResumedWithItsContent) {
  const Bytes content = seeded_bytes(3000, 3);
  {
    auto part = open("game", content.size(), LeftoverPart::Replace);
    ASSERT_TRUE(part.ok()) << render_error(part.error());
    ASSERT_TRUE(part->write_at(0, content).ok());
  }
  auto resumed = open("game", content.size(), LeftoverPart::Resume);
  ASSERT_TRUE(resumed.ok()) << render_error(resumed.error());
  EXPECT_EQ(resumed->kept_bytes(), content.size());
  EXPECT_EQ(read_at(*resumed, 0, content.size()), content);
}

// POSIX lets a folder's owner replace a file whatever its own permissions
// say; a read-only target on Windows is replaced the same way.
TEST_F(PartFileWindows, CommitReplacesAReadOnlyTarget) {
  const fs::path target = tmp_.path() / "game";
  write_file(target, to_bytes("old"));
  ASSERT_TRUE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
  const Bytes content = seeded_bytes(200, 4);
  auto part = open("game", content.size(), LeftoverPart::Replace);
  ASSERT_TRUE(part.ok()) << render_error(part.error());
  ASSERT_TRUE(part->write_at(0, content).ok());
  ASSERT_TRUE(part->flush().ok());
  const Result<void> committed = part->commit();
  ASSERT_TRUE(committed.ok()) << render_error(committed.error());
  EXPECT_EQ(read_file(target), content);
  EXPECT_EQ(attributes_of(part_path(target)), INVALID_FILE_ATTRIBUTES);
}

// A symbolic link put in the ".part"'s place while its handle was closed is
// opened as itself, never followed: the commit fails and neither the target
// nor the link's target changes.
TEST_F(PartFileWindows, LinkSwappedInAfterTheHandleWasClosedIsNeverCommitted) {
  const fs::path target = tmp_.path() / "game";
  const fs::path elsewhere = tmp_.path() / "elsewhere";
  write_file(target, to_bytes("old"));
  write_file(elsewhere, to_bytes("untouched"));
  auto part = open("game", 10, LeftoverPart::Replace);
  ASSERT_TRUE(part.ok()) << render_error(part.error());
  ASSERT_TRUE(part->write_at(0, seeded_bytes(10, 5)).ok());
  part->release_handle();
  const fs::path link = tmp_.path() / "link";
  if (!make_symlink(link, elsewhere, false)) GTEST_SKIP() << "no symbolic links here";
  ASSERT_TRUE(::MoveFileExW(link.c_str(), part_path(target).c_str(), MOVEFILE_REPLACE_EXISTING));
  for (const bool flush : {true, false}) {
    SCOPED_TRACE(flush ? "flushed" : "committed");
    const Result<void> done = flush ? part->flush() : part->commit();
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(render_error(done.error()), "game.part changed while it was written");
  }
  EXPECT_EQ(read_file(target), to_bytes("old"));
  EXPECT_EQ(read_file(elsewhere), to_bytes("untouched"));
  EXPECT_NE(attributes_of(part_path(target)) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
}

// An offset's high 32 bits travel in OVERLAPPED.OffsetHigh: a piece past
// 4 GiB lands there and not at its low 32 bits. The ".part" is made sparse
// where the volume allows, so that NTFS does not fill 4 GiB with zeros.
TEST_F(PartFileWindows, WritesAndReadsPastFourGibibytes) {
  constexpr std::uint64_t SIZE = (5ull << 30) + 3;
  constexpr std::uint64_t HIGH = (4ull << 30) + 1;
  auto part = open("big", SIZE, LeftoverPart::Replace);
  ASSERT_TRUE(part.ok()) << render_error(part.error());
  const fs::path path = tmp_.path() / "big.part";
  HANDLE other = ::CreateFileW(path.c_str(), FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
  if (other != INVALID_HANDLE_VALUE) {
    DWORD returned = 0;
    ::DeviceIoControl(other, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    ::CloseHandle(other);
  }
  const Bytes high = seeded_bytes(5000, 6);
  const Bytes last = seeded_bytes(3, 7);
  ASSERT_TRUE(part->write_at(HIGH, high).ok());
  ASSERT_TRUE(part->write_at(SIZE - 3, last).ok());
  EXPECT_EQ(read_at(*part, HIGH, high.size()), high);
  EXPECT_EQ(read_at(*part, SIZE - 3, last.size()), last);
  EXPECT_EQ(read_at(*part, static_cast<std::uint32_t>(HIGH), high.size()), Bytes(high.size(), 0));
  EXPECT_EQ(fs::file_size(path), SIZE);
  part->discard();
}

// The volume's own figures, asked by path, agree with what the folder's
// handle tells.
TEST(DiskSpaceWindows, AgreesWithTheVolumesFigures) {
  testing::TempDir tmp;
  const std::wstring volume = tmp.path().root_path().native();
  const auto space = disk_space(testing::open_folder(tmp.path()));
  ASSERT_TRUE(space.ok()) << render_error(space.error());
  DWORD sectors_per_cluster = 0;
  DWORD bytes_per_sector = 0;
  DWORD free_clusters = 0;
  DWORD clusters = 0;
  ASSERT_TRUE(::GetDiskFreeSpaceW(volume.c_str(), &sectors_per_cluster, &bytes_per_sector, &free_clusters,
                                  &clusters));
  EXPECT_EQ(space->block, std::uint64_t{sectors_per_cluster} * bytes_per_sector);
  ULARGE_INTEGER available{};
  ULARGE_INTEGER total{};
  ASSERT_TRUE(::GetDiskFreeSpaceExW(volume.c_str(), &available, &total, nullptr));
  EXPECT_GT(space->free, 0u);
  EXPECT_LE(space->free, total.QuadPart);
  EXPECT_EQ(space->free % space->block, 0u);
}

}  // namespace
}  // namespace quellan
