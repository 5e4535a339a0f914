#include "install/assemble_batches.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/place_files.hpp"
#include "open_folder.hpp"
#include "patch/src/chunk/chunk_id.hpp"
#include "seeded_bytes.hpp"
#include "system_error_text.hpp"
#include "temp_dir.hpp"
#include "test_site.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// Files spread over two folders, each installed with the text "old", and
// their new content staged; enough of them for two batches.
class AssembleBatches : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < COUNT; ++i) {
      const std::string path = (i % 2 == 0 ? "a/" : "b/c/") + std::to_string(i);
      contents_.push_back(testing::seeded_bytes(1000 + i * 37, i));
      entries_.push_back(FileEntry::from_bytes(path, contents_.back(), false));
      testing::stage_chunks(tmp_ / "staging", entries_.back(), contents_.back());
      testing::write_file(tmp_ / "game" / path, testing::to_bytes("old"));
    }
  }

  std::vector<WorkItem> work() const {
    std::vector<WorkItem> items;
    for (const FileEntry& entry : entries_) items.push_back({&entry, entry.path});
    return items;
  }

  Result<void> run() {
    auto expected = expected_paths(entries_, tmp_ / "game");
    EXPECT_TRUE(expected.ok());
    const std::vector<WorkItem> items = work();
    return assemble_in_batches(items, testing::open_folder(tmp_ / "game"), tmp_ / "game", *expected,
                               testing::open_folder(tmp_ / "staging"));
  }

  // Makes file `i` fail: its listed hash names other content.
  void break_file(std::size_t i) { entries_[i].hash = chunk_id(testing::to_bytes("other")); }

  Bytes installed(std::size_t i) const { return testing::read_file(tmp_ / "game" / entries_[i].path); }

  std::vector<std::string> part_files() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(tmp_ / "game")) {
      if (entry.path().extension() == ".part") found.push_back(entry.path().string());
    }
    return found;
  }

  static constexpr std::size_t COUNT = BATCH_FILES + 6;
  testing::TempDir tmp_;
  std::vector<Bytes> contents_;
  std::vector<FileEntry> entries_;  // filled once: WorkItems point into it
};

TEST_F(AssembleBatches, PutsEveryFileInPlace) {
  ASSERT_TRUE(run().ok());
  for (std::size_t i = 0; i < COUNT; ++i) EXPECT_EQ(installed(i), contents_[i]) << entries_[i].path;
  EXPECT_EQ(part_files(), std::vector<std::string>{});
}

// A failure keeps every earlier batch in place and its own batch, and every
// later one, untouched; of several failures in a batch the first in the
// list is reported, whichever thread met it first.
TEST_F(AssembleBatches, AFailedFileLeavesItsBatchUntouchedAndEarlierBatchesPlaced) {
  const std::size_t first_failure = BATCH_FILES + 1;
  break_file(BATCH_FILES + 4);
  break_file(first_failure);

  auto result = run();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(render_error(result.error()), entries_[first_failure].path + " doesn't match its manifest");
  for (std::size_t i = 0; i < COUNT; ++i) {
    EXPECT_EQ(installed(i), i < BATCH_FILES ? contents_[i] : testing::to_bytes("old")) << entries_[i].path;
  }
  EXPECT_EQ(part_files(), std::vector<std::string>{});
}

// One ".part" file per name, for place_files.
std::vector<AtomicWriter> writers_for(const DirHandle& dir, const std::vector<std::string>& names) {
  std::vector<AtomicWriter> writers;
  for (const std::string& name : names) {
    auto writer = AtomicWriter::create(dir, name, FileMode::Regular, DirectorySync::Later);
    EXPECT_TRUE(writer.ok());
    EXPECT_TRUE(writer->write(testing::to_bytes("new " + name)).ok());
    writers.push_back(std::move(writer).value());
  }
  return writers;
}

TEST(PlaceFiles, RenamesEveryFileOverItsTarget) {
  testing::TempDir tmp;
  testing::write_file(tmp / "one", testing::to_bytes("old"));
  const DirHandle dir = testing::open_folder(tmp.path());
  std::vector<AtomicWriter> writers = writers_for(dir, {"one", "two", "three"});

  ASSERT_TRUE(place_files(writers).ok());
  for (const char* name : {"one", "two", "three"}) {
    EXPECT_EQ(testing::read_file(tmp / name), testing::to_bytes(std::string("new ") + name));
    EXPECT_FALSE(fs::exists(tmp / (std::string(name) + ".part")));
  }
}

// A rename the system refuses stops the batch there: the files before it
// are in place, and dropping the writers removes every ".part" left.
TEST(PlaceFiles, StopsAtARefusedRenameAndLeavesTheRestToTheirWriters) {
  testing::TempDir tmp;
  testing::write_file(tmp / "two" / "inside", testing::to_bytes("a folder in the way"));
  const DirHandle dir = testing::open_folder(tmp.path());
  {
    std::vector<AtomicWriter> writers = writers_for(dir, {"one", "two", "three"});
    auto placed = place_files(writers);
    ASSERT_FALSE(placed.ok());
    EXPECT_EQ(render_error(placed.error()), test::system_error_text("Is a directory (os error 21)", 5));
  }
  EXPECT_EQ(testing::read_file(tmp / "one"), testing::to_bytes("new one"));
  EXPECT_TRUE(fs::is_directory(tmp / "two"));
  EXPECT_FALSE(fs::exists(tmp / "three"));
  for (const char* part : {"one.part", "two.part", "three.part"}) EXPECT_FALSE(fs::exists(tmp / part));
}

}  // namespace
}  // namespace quellan
