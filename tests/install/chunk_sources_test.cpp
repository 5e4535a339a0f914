/*
 * Checks the two steps that settle which chunks an update must download. needed_chunks lists the
 * ids the work refers to that the staging folder does not hold intact. salvage then cuts chunks
 * out of the old files on disk, writes them to staging and takes them off that list. It changes
 * the list in place, so needed_chunks has to run first, on the same work and staging folder.
 * Afterwards the salvage tests compare the two: a chunk must be either staged or still needed, not
 * both and not neither.
 */
#include "install/chunk_sources.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <system_error>

#include <functional>

#include "patch/src/chunk/chunk_id.hpp"
#include "open_folder.hpp"
#include "seeded_bytes.hpp"
#include "temp_dir.hpp"
#include "test_site.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

TEST(ChunkSources, NeededChunksRefusesAnIdThatIsNoPlainName) {
  testing::TempDir tmp;
  // The id is 62 letters and "/x": joined to the staging folder it would lead into a subfolder
  // instead of naming a file there.
  FileEntry entry{"data.bin", "", 3, false, {{std::string(62, 'a') + "/x", 3}}};
  const std::vector<WorkItem> work{{&entry, "data.bin"}};
  auto needed = needed_chunks(work, testing::open_folder(tmp / "staging"));
  ASSERT_FALSE(needed.ok());
  EXPECT_EQ(render_error(needed.error()),
            "manifest names an invalid chunk id " + entry.chunks[0].hash + " in data.bin");
}

TEST(ChunkSources, NeededChunksSkipsStagedOnesAndListsEachIdOnce) {
  testing::TempDir tmp;
  const Bytes content = testing::seeded_bytes(3u << 20, 1);
  // The same content twice over, so that b shares chunks with a and the two entries name some ids
  // more than once.
  Bytes twice = content;
  twice.insert(twice.end(), content.begin(), content.end());
  const FileEntry a = FileEntry::from_bytes("a", content, false);
  const FileEntry b = FileEntry::from_bytes("b", twice, false);
  // With a single chunk, staging the first would leave nothing of a to be needed.
  ASSERT_GE(a.chunks.size(), 2u);
  fs::create_directories(tmp / "staging");
  // The first chunk starts at offset 0, so its bytes are the first chunks[0].size bytes of the
  // content.
  const Bytes first(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(a.chunks[0].size));
  testing::write_file(tmp / "staging" / a.chunks[0].hash, first);

  const std::vector<WorkItem> work{{&a, "a"}, {&b, "b"}};
  auto needed = needed_chunks(work, testing::open_folder(tmp / "staging"));
  ASSERT_TRUE(needed.ok());
  EXPECT_FALSE(needed->contains(a.chunks[0].hash));
  for (const ChunkRef& chunk : b.chunks) {
    // b starts with the same bytes as a, so the staged chunk can turn up among its chunks too; it
    // is not needed there either.
    if (chunk.hash != a.chunks[0].hash) {
      EXPECT_TRUE(needed->contains(chunk.hash)) << chunk.hash;
    }
  }
}

// Staged chunks are written without a flush, so one left by an earlier run
// may hold anything after a power cut: only exactly its bytes count as
// staged, anything else under its name is removed and the chunk is needed.
TEST(ChunkSources, NeededChunksTakesOnlyIntactStagedChunks) {
  const Bytes content = testing::seeded_bytes(100'000, 3);
  const FileEntry entry = FileEntry::from_bytes("a", content, false);
  // One chunk holds the whole content, so writing content under the id stages exactly that chunk.
  ASSERT_EQ(entry.chunks.size(), 1u);
  const std::string id = entry.chunks[0].hash;
  Bytes flipped = content;
  // Flipping a bit keeps the length, so a check of the size alone would let this file pass.
  flipped[flipped.size() / 2] ^= 0x01;
  const struct {
    const char* name;
    std::function<void(const fs::path&)> stage;  // puts something at the chunk's name
    // Whether the file counts as staged: then it must stay and its id must not be listed.
    bool staged;
  } rows[] = {
      {"its bytes", [&](const fs::path& at) { testing::write_file(at, content); }, true},
      {"nothing", [](const fs::path&) {}, false},
      {"empty, as a power cut may leave it", [](const fs::path& at) { testing::write_file(at, {}); }, false},
      {"zeros of its length", [&](const fs::path& at) { testing::write_file(at, Bytes(content.size(), 0)); }, false},
      {"one bit changed", [&](const fs::path& at) { testing::write_file(at, flipped); }, false},
      {"one byte too many",
       [&](const fs::path& at) {
         Bytes longer = content;
         longer.push_back(0);
         testing::write_file(at, longer);
       },
       false},
      {"a link to its bytes",
       [&](const fs::path& at) {
         // The path is staging/id inside the temporary folder, so two steps up is that folder: the
         // target lies outside staging.
         testing::write_file(at.parent_path().parent_path() / "elsewhere", content);
         std::error_code unsupported;  // Wine makes no symbolic links
         // If this fails, nothing stands at the chunk's name and the row expects the same as
         // "nothing" does.
         fs::create_symlink(at.parent_path().parent_path() / "elsewhere", at, unsupported);
         if (unsupported) std::cout << "cannot make a symbolic link here; the link case checks nothing\n";
       },
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new folder for each row, so that no file of an earlier row is found under the same id.
    testing::TempDir tmp;
    fs::create_directories(tmp / "staging");
    row.stage(tmp / "staging" / id);
    const std::vector<WorkItem> work{{&entry, "a"}};

    auto needed = needed_chunks(work, testing::open_folder(tmp / "staging"));
    ASSERT_TRUE(needed.ok());
    EXPECT_EQ(needed->contains(id), !row.staged);
    // symlink_status looks at the link itself, so a link left behind shows even if its target is
    // gone.
    EXPECT_EQ(fs::exists(fs::symlink_status(tmp / "staging" / id)), row.staged) << "a bad file stays";
    // Only the link row makes this file. Removing the bad entry must take the link and leave the
    // file it points to untouched.
    if (fs::exists(tmp / "elsewhere")) {
      EXPECT_EQ(testing::read_file(tmp / "elsewhere"), content);
    }
  }
}

TEST(ChunkSources, SalvageCutsUnchangedChunksOutOfTheOldFile) {
  testing::TempDir tmp;
  const fs::path staging = tmp / "staging";
  fs::create_directories(staging);
  const Bytes old_content = testing::seeded_bytes(12u << 20, 2);
  Bytes new_content = old_content;
  // Every byte after the first 6 MiB moves by 1000. Chunks cut at fixed offsets would all differ
  // from there on; the bound of three below holds only if the cuts find their way back to the same
  // content.
  new_content.insert(new_content.begin() + (6 << 20), 1000, 0x5a);  // an insertion in the middle
  testing::write_file(tmp / "big.bin", old_content);
  const FileEntry entry = FileEntry::from_bytes("big.bin", new_content, false);
  // The second item names a file that is not on disk: salvage must pass over it and still succeed.
  const std::vector<WorkItem> work{{&entry, "big.bin"}, {&entry, "not-installed"}};

  const DirHandle staged_in = testing::open_folder(staging);
  auto needed = needed_chunks(work, staged_in);
  ASSERT_TRUE(needed.ok());
  const std::size_t before = needed->size();
  ASSERT_TRUE(salvage(work, testing::open_folder(tmp.path()), staged_in, *needed).ok());
  // Only the chunks around the insertion are left to download.
  EXPECT_GE(needed->size(), 1u);
  EXPECT_LE(needed->size(), 3u);
  EXPECT_LT(needed->size(), before);
  for (const ChunkRef& chunk : entry.chunks) {
    const bool staged = fs::exists(staging / chunk.hash);
    // Exactly one of the two is true for each chunk: a staged one is off the list, one not staged
    // is still on it.
    EXPECT_NE(staged, needed->contains(chunk.hash));
    if (staged) {
      EXPECT_EQ(chunk_id(testing::read_file(staging / chunk.hash)), chunk.hash);
    }
  }
}

// Several outdated files, read side by side, some holding the same chunks:
// every needed chunk is staged once, with its own bytes, whichever file
// supplied it.
TEST(ChunkSources, SalvageTakesEachNeededChunkFromWhicheverFileHoldsIt) {
  testing::TempDir tmp;
  const fs::path staging = tmp / "staging";
  fs::create_directories(staging);
  // Each old file is 1 MiB of its own bytes followed by these same 3 MiB, so the shared chunks can
  // come from six places.
  const Bytes shared = testing::seeded_bytes(3u << 20, 20);
  std::vector<FileEntry> entries;
  for (std::uint64_t i = 0; i < 6; ++i) {
    Bytes old_content = testing::seeded_bytes(1u << 20, 30 + i);
    old_content.insert(old_content.end(), shared.begin(), shared.end());
    const std::string name = "old-" + std::to_string(i);
    testing::write_file(tmp / name, old_content);
    // The new release drops a few bytes from the front of each file.
    entries.push_back(FileEntry::from_bytes(name, Bytes(old_content.begin() + 100, old_content.end()), false));
  }
  std::vector<WorkItem> work;
  // Done in a second loop, once entries is full: adding to the vector can move its elements and
  // would leave addresses taken earlier dangling.
  for (const FileEntry& entry : entries) work.push_back({&entry, entry.path});

  const DirHandle staged_in = testing::open_folder(staging);
  auto needed = needed_chunks(work, staged_in);
  ASSERT_TRUE(needed.ok());
  // A copy, because salvage erases the ids it stages from the map it is given.
  const NeededChunks before = *needed;
  ASSERT_TRUE(salvage(work, testing::open_folder(tmp.path()), staged_in, *needed).ok());
  for (const auto& [id, chunk] : before) {
    const bool staged = fs::exists(staging / id);
    EXPECT_NE(staged, needed->contains(id)) << id;
    if (staged) {
      EXPECT_EQ(chunk_id(testing::read_file(staging / id)), id);
    }
  }
  // Only each file's first chunk, which lost its first bytes, is left.
  EXPECT_LE(needed->size(), entries.size());
  EXPECT_LT(needed->size(), before.size());
}

}  // namespace
}  // namespace quellan
