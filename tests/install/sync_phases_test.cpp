/*
 * Drives the phases of a sync one by one in a temporary folder, with no server: survey finds the
 * files that need work, needed_chunks turns them into a set of chunk ids, salvage shrinks that set
 * by cutting chunks out of old files, and assemble builds a file from staged chunks. The phases
 * meet in the staging folder, where a chunk lies in a file named by its id. Work items point to
 * manifest entries, so the entries must outlive the work list. Failures are compared by their
 * rendered text, so a change of wording breaks these tests.
 */
#include "install/sync_phases.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "patch/src/chunk/chunk_id.hpp"
#include "seeded_bytes.hpp"
#include "temp_dir.hpp"
#include "test_site.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

TEST(SyncPhases, NeededChunksRefusesAnIdThatIsNoPlainName) {
  testing::TempDir tmp;
  // The id has 62 + 2 = 64 characters, the length of a real one, so the slash alone makes it unfit
  // as a file name.
  FileEntry entry{"data.bin", "", 3, false, {{std::string(62, 'a') + "/x", 3}}};
  const std::vector<WorkItem> work{{&entry, tmp / "data.bin"}};
  auto needed = needed_chunks(work, tmp / "staging");
  ASSERT_FALSE(needed.ok());
  EXPECT_EQ(render_error(needed.error()),
            "manifest names an invalid chunk id " + entry.chunks[0].hash + " in data.bin");
}

TEST(SyncPhases, NeededChunksSkipsStagedOnesAndListsEachIdOnce) {
  testing::TempDir tmp;
  const Bytes content = testing::seeded_bytes(3u << 20, 1);
  Bytes twice = content;
  // b holds a's bytes twice, so the two files share content and ids can turn up more than once in
  // the work.
  twice.insert(twice.end(), content.begin(), content.end());
  const FileEntry a = FileEntry::from_bytes("a", content, false);
  const FileEntry b = FileEntry::from_bytes("b", twice, false);
  // With a single chunk in a, the staged id could be the only one there is, and the loop below
  // would prove nothing.
  ASSERT_GE(a.chunks.size(), 2u);
  fs::create_directories(tmp / "staging");
  testing::write_file(tmp / "staging" / a.chunks[0].hash, {});  // existence is all that counts

  const std::vector<WorkItem> work{{&a, tmp / "a"}, {&b, tmp / "b"}};
  auto needed = needed_chunks(work, tmp / "staging");
  ASSERT_TRUE(needed.ok());
  EXPECT_FALSE(needed->contains(a.chunks[0].hash));
  for (const ChunkRef& chunk : b.chunks) {
    if (chunk.hash != a.chunks[0].hash) {
      EXPECT_TRUE(needed->contains(chunk.hash)) << chunk.hash;
    }
  }
}

TEST(SyncPhases, SalvageCutsUnchangedChunksOutOfTheOldFile) {
  testing::TempDir tmp;
  const fs::path staging = tmp / "staging";
  fs::create_directories(staging);
  const Bytes old_content = testing::seeded_bytes(12u << 20, 2);
  Bytes new_content = old_content;
  new_content.insert(new_content.begin() + (6 << 20), 1000, 0x5a);  // an insertion in the middle
  testing::write_file(tmp / "big.bin", old_content);
  const FileEntry entry = FileEntry::from_bytes("big.bin", new_content, false);
  // The second item's file does not exist, as for a file that is new in the manifest; salvage has
  // to pass over it without failing.
  const std::vector<WorkItem> work{{&entry, tmp / "big.bin"}, {&entry, tmp / "not-installed"}};

  auto needed = needed_chunks(work, staging);
  ASSERT_TRUE(needed.ok());
  const std::size_t before = needed->size();
  // Salvage takes ids out of the set it is given as it stages their chunks, so afterwards the set
  // is what still has to be downloaded.
  ASSERT_TRUE(salvage(work, staging, *needed).ok());
  // Only the chunks around the insertion are left to download.
  EXPECT_GE(needed->size(), 1u);
  // The 1000 bytes inserted at 6 MiB shift the whole second half. Chunks cut at fixed offsets
  // would all differ from there on; a bound of three holds only if the cuts follow the content.
  EXPECT_LE(needed->size(), 3u);
  EXPECT_LT(needed->size(), before);
  for (const ChunkRef& chunk : entry.chunks) {
    const bool staged = fs::exists(staging / chunk.hash);
    // Staged and needed must be exact opposites: an id in both would be downloaded for nothing,
    // and an id in neither would be missing when the file is assembled.
    EXPECT_NE(staged, needed->contains(chunk.hash));
    if (staged) {
      EXPECT_EQ(chunk_id(testing::read_file(staging / chunk.hash)), chunk.hash);
    }
  }
}

TEST(SyncPhases, AssembleWritesTheVerifiedFileWithItsMode) {
  testing::TempDir tmp;
  // The 17 extra bytes keep the size from being a whole number of MiB, so an uneven end of file is
  // covered too.
  const Bytes content = testing::seeded_bytes((5u << 20) + 17, 3);
  const FileEntry entry = FileEntry::from_bytes("bin/game", content, true);
  testing::stage_chunks(tmp / "staging", entry, content);
  // The test never creates game/bin, so assemble has to make the parent folders itself.
  const WorkItem item{&entry, tmp / "game" / "bin" / "game"};
  ASSERT_TRUE(assemble(item, tmp / "staging").ok());
  EXPECT_EQ(testing::read_file(item.local), content);
  EXPECT_FALSE(fs::exists(tmp / "game" / "bin" / "game.part"));
  struct stat st {};
  ASSERT_EQ(::stat(item.local.c_str(), &st), 0);
  // 0100 is the owner's execute bit, which the entry's executable flag (the `true` above) asks
  // for.
  EXPECT_NE(st.st_mode & 0100, 0u);
}

TEST(SyncPhases, AssembleRefusesContentThatDoesNotMatchTheHash) {
  testing::TempDir tmp;
  const Bytes content = testing::seeded_bytes(1u << 20, 4);
  FileEntry entry = FileEntry::from_bytes("data/x.pak", content, false);
  testing::stage_chunks(tmp / "staging", entry, content);
  testing::write_file(tmp / "game" / "data" / "x.pak", testing::to_bytes("old"));
  // The staged chunks stay right and just the hash of the whole file is wrong, so checking chunk
  // by chunk would not notice it.
  entry.hash = chunk_id(testing::to_bytes("something else"));
  const WorkItem item{&entry, tmp / "game" / "data" / "x.pak"};
  auto assembled = assemble(item, tmp / "staging");
  ASSERT_FALSE(assembled.ok());
  EXPECT_EQ(render_error(assembled.error()), "data/x.pak doesn't match its manifest");
  // The old file must survive a refused assembly, so new content may not be written over it before
  // the hash has been checked.
  EXPECT_EQ(testing::read_file(item.local), testing::to_bytes("old"));
  EXPECT_FALSE(fs::exists(tmp / "game" / "data" / "x.pak.part"));
}

TEST(SyncPhases, AssembleNamesAMissingStagedChunk) {
  testing::TempDir tmp;
  const Bytes content = testing::seeded_bytes(1000, 5);
  const FileEntry entry = FileEntry::from_bytes("f", content, false);
  // The folder exists but is empty, so the first chunk is what cannot be found, and the message
  // has to give its id.
  fs::create_directories(tmp / "staging");
  auto assembled = assemble({&entry, tmp / "game" / "f"}, tmp / "staging");
  ASSERT_FALSE(assembled.ok());
  EXPECT_EQ(render_error(assembled.error()),
            "staged chunk " + entry.chunks[0].hash + ": No such file or directory (os error 2)");
}

TEST(SyncPhases, IsCurrentComparesSizeThenContent) {
  testing::TempDir tmp;
  const Bytes content = testing::to_bytes("hello");
  const FileEntry entry = FileEntry::from_bytes("f", content, false);
  EXPECT_FALSE(is_current(entry, tmp / "f"));
  // "jello" has five bytes like "hello", so the sizes agree and the content has to tell them
  // apart.
  testing::write_file(tmp / "f", testing::to_bytes("jello"));
  EXPECT_FALSE(is_current(entry, tmp / "f"));
  testing::write_file(tmp / "f", content);
  EXPECT_TRUE(is_current(entry, tmp / "f"));
  const FileEntry empty = FileEntry::from_bytes("d", {}, false);
  fs::create_directories(tmp / "d");
  EXPECT_FALSE(is_current(empty, tmp / "d"));  // a directory is never a current file
}

TEST(SyncPhases, SurveyListsEveryFileNotCurrentInListOrder) {
  // More files than survey threads, in five states, so the checks run in
  // parallel and the work list must still come out in list order.
  testing::TempDir tmp;
  std::vector<FileEntry> files;
  std::vector<std::string> expected_work;
  for (unsigned i = 0; i < 40; ++i) {
    std::string path = "f";
    path += std::to_string(i);
    // Sizes run from 1000 to 1000 + 39 * 37 = 2443 bytes. The five states repeat eight times,
    // which leaves 8 files current and 32 in the work list.
    const Bytes content = testing::seeded_bytes(1000 + std::size_t{i} * 37, i);
    const bool executable = i % 5 == 4;
    files.push_back(FileEntry::from_bytes(path, content, executable));
    switch (i % 5) {
      case 0:  // current
        testing::write_file(tmp / path, content);
        break;
      case 1:  // same size, one byte changed
      {
        Bytes changed = content;
        changed[changed.size() / 2] ^= 1;
        testing::write_file(tmp / path, changed);
        expected_work.push_back(path);
        break;
      }
      case 2:  // missing
        expected_work.push_back(path);
        break;
      case 3:  // a folder where the file belongs
        fs::create_directories(tmp / path);
        expected_work.push_back(path);
        break;
      case 4:  // a program without execute permission
        testing::write_file(tmp / path, content);
        // The content matches its hash here, so the missing permission alone has to put the file
        // on the list.
        fs::permissions(tmp / path, fs::perms::owner_exec, fs::perm_options::remove);
        expected_work.push_back(path);
        break;
    }
  }
  auto work = survey(files, tmp.path());
  ASSERT_TRUE(work.ok()) << render_error(work.error());
  std::vector<std::string> work_paths;
  for (const WorkItem& item : *work) {
    EXPECT_EQ(item.local, tmp / item.entry->path);
    work_paths.push_back(item.entry->path);
  }
  EXPECT_EQ(work_paths, expected_work);
}

TEST(SyncPhases, SurveyRefusesAPathLeavingTheInstallWhereverItIsListed) {
  testing::TempDir tmp;
  std::vector<FileEntry> files;
  for (unsigned i = 0; i < 10; ++i) {
    std::string path = "f";
    path += std::to_string(i);
    files.push_back(FileEntry::from_bytes(path, testing::to_bytes("x"), false));
  }
  // The bad path comes last, behind ten files that are merely missing, so work already found must
  // not hide the refusal.
  files.push_back(FileEntry::from_bytes("../outside", testing::to_bytes("x"), false));
  auto work = survey(files, tmp.path());
  ASSERT_FALSE(work.ok());
  // The expected text comes from local_path itself, so survey has to pass that error on unchanged.
  auto alone = FileEntry::from_bytes("../outside", testing::to_bytes("x"), false).local_path(tmp.path());
  ASSERT_FALSE(alone.ok());
  EXPECT_EQ(render_error(work.error()), render_error(alone.error()));
}

}  // namespace
}  // namespace quellan
