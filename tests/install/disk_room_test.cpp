// check_disk_room: an update that cannot fit fails before anything is
// written, and what an earlier run left in ".part" files counts as room.
#include "install/disk_room.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "assembly_fixture.hpp"
#include "files/disk_space.hpp"
#include "patch/src/path_text.hpp"
#include "seeded_bytes.hpp"
#include "test_site.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::seeded_bytes;
using testing::work_for;

constexpr std::uint64_t PETABYTE = 1'000'000'000'000'000;
constexpr std::uint64_t MOST = std::numeric_limits<std::uint64_t>::max();
// How far the free space may move, through other programs' writes, between
// the check's look at it and the test's.
constexpr std::uint64_t DRIFT = 256u << 20;

// An entry claiming `size` bytes in one chunk: the room check reads sizes only.
FileEntry claimed(const std::string& path, std::uint64_t size) {
  FileEntry entry;
  entry.path = path;
  entry.hash = chunk_id(testing::to_bytes(path));
  entry.size = size;
  entry.chunks.push_back({entry.hash, size});
  return entry;
}

struct Shortage {
  std::string dir;
  std::uint64_t needed = 0;
  std::uint64_t free = 0;
};

// The parts of a failure that must read exactly "not enough disk space in
// DIR: N bytes needed, M bytes free".
std::optional<Shortage> shortage_of(const Result<void>& checked) {
  if (checked.ok()) return std::nullopt;
  const std::string text = render_error(checked.error());
  static const std::regex FORM("not enough disk space in (.+): ([0-9]+) bytes needed, ([0-9]+) bytes free");
  std::smatch match;
  if (!std::regex_match(text, match, FORM)) {
    ADD_FAILURE() << "not a disk space failure: " << text;
    return std::nullopt;
  }
  return Shortage{match[1], std::stoull(match[2]), std::stoull(match[3])};
}

class DiskRoom : public ::testing::Test {
 protected:
  DiskSpace space() const {
    auto space = disk_space(folder_.dir());
    EXPECT_TRUE(space.ok()) << render_error(space.error());
    return space.ok() ? *space : DiskSpace{};
  }
  // The room check's failure, with the free space it saw checked against
  // the test's own look before and after it.
  std::optional<Shortage> short_of_room(const std::vector<FileEntry>& entries) const {
    const DiskSpace before = space();
    const Result<void> checked = check_disk_room(work_for(entries), folder_.dir(), folder_.path());
    const DiskSpace after = space();
    std::optional<Shortage> shortage = shortage_of(checked);
    if (!shortage) {
      ADD_FAILURE() << "the update fits";
      return std::nullopt;
    }
    EXPECT_EQ(shortage->dir, path_text(folder_.path()));
    EXPECT_GE(shortage->free + DRIFT, std::min(before.free, after.free));
    EXPECT_LE(shortage->free, std::max(before.free, after.free) + DRIFT);
    return shortage;
  }

  testing::InstallFolder folder_;
};

// What is needed is each file's size in whole blocks, never less than the
// sizes claimed however large they are; and nothing is written.
TEST_F(DiskRoom, UpdateLargerThanTheDiskFailsWithWhatItNeeds) {
  const std::uint64_t block = space().block;
  const auto whole = [&](std::uint64_t size) { return blocks_for(size, DiskSpace{0, block}); };
  struct Row {
    const char* name;
    std::vector<std::uint64_t> sizes;
    std::uint64_t needed;
  };
  const Row rows[] = {
      {"a petabyte", {PETABYTE}, whole(PETABYTE)},
      {"a petabyte and a byte", {PETABYTE + 1}, whole(PETABYTE + 1)},
      {"a petabyte beside small files", {1, PETABYTE, 0, block + 1}, block + whole(PETABYTE) + 2 * block},
      {"the largest size", {MOST}, MOST},
      {"two halves of everything", {1ull << 63, 1ull << 63}, MOST},
      {"everything twice", {MOST, MOST, 1}, MOST},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<FileEntry> entries;
    for (const std::uint64_t size : row.sizes) entries.push_back(claimed("f" + std::to_string(entries.size()), size));
    const std::optional<Shortage> shortage = short_of_room(entries);
    ASSERT_TRUE(shortage.has_value());
    EXPECT_EQ(shortage->needed, row.needed);
    EXPECT_TRUE(fs::is_empty(folder_.path()));
  }
}

TEST_F(DiskRoom, UpdateThatFitsPasses) {
  const std::vector<std::vector<FileEntry>> updates = {
      {},
      {claimed("empty", 0)},
      {claimed("a", 1), claimed("data/b", 5u << 20), claimed("c", 4096)},
  };
  for (const std::vector<FileEntry>& entries : updates) {
    SCOPED_TRACE(entries.size());
    const Result<void> checked = check_disk_room(work_for(entries), folder_.dir(), folder_.path());
    EXPECT_TRUE(checked.ok()) << render_error(checked.error());
  }
}

// A ".part" an earlier run left is reused or replaced in its own place: the
// room it takes is not needed again, up to its file's size.
TEST_F(DiskRoom, LeftoverPartTakesItsRoomOffWhatIsNeeded) {
  const DiskSpace room = space();
  constexpr std::uint64_t SMALL = 5000;
  const std::vector<FileEntry> entries = {claimed("huge.pak", PETABYTE), claimed("data/huge.pak", PETABYTE),
                                          claimed("small", SMALL)};
  const std::optional<Shortage> without = short_of_room(entries);
  ASSERT_TRUE(without.has_value());

  struct Row {
    const char* name;
    fs::path part;  // the leftover, below the install folder
    std::function<void(const fs::path&)> make;
    std::optional<std::uint64_t> most;  // the file's size in blocks; nothing: none of it counts
  };
  const auto written = [](const fs::path& at) { testing::write_file(at, seeded_bytes(1u << 20, 1)); };
  const Row rows[] = {
      {"beside its file", "huge.pak.part", written, blocks_for(PETABYTE, room)},
      {"in a subfolder", "data/huge.pak.part", written, blocks_for(PETABYTE, room)},
      {"larger than its file", "small.part", written, blocks_for(SMALL, room)},
      {"a folder in its place", "huge.pak.part",
       [&](const fs::path& at) {
         fs::create_directories(at);
         written(at / "inside");
       },
       std::nullopt},
      {"of a file not updated", "other.part", written, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path part = folder_.path() / row.part;
    row.make(part);
    const auto status = testing::open_folder(part.parent_path()).entry_status(part.filename().string());
    ASSERT_TRUE(status.has_value());
    const std::optional<Shortage> with = short_of_room(entries);
    ASSERT_TRUE(with.has_value());
    if (!row.most) {
      EXPECT_EQ(with->needed, without->needed);
    } else {
      ASSERT_GE(status->allocated, 1u << 20);  // the leftover does take room
      EXPECT_EQ(without->needed - with->needed, std::min(status->allocated, *row.most));
    }
    fs::remove_all(part);
  }
}

}  // namespace
}  // namespace quellan
