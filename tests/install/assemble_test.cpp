/*
 * Checks that assemble builds a listed file from its staged chunks and hands back a writer that
 * has yet to commit. Each test describes its content with FileEntry::from_bytes and gives assemble
 * a game folder to write in and a staging folder to read from, both in one temporary folder.
 * Besides the good case, a wrong file hash and a chunk that was never staged must each give an
 * error that names what failed.
 */
#include "install/assemble.hpp"

#include <gtest/gtest.h>

#include "execute_permission.hpp"
#include "patch/src/chunk/chunk_id.hpp"
#include "open_folder.hpp"
#include "seeded_bytes.hpp"
#include "system_error_text.hpp"
#include "temp_dir.hpp"
#include "test_site.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// The verified file waits as ".part" until its writer commits it.
TEST(Assemble, WritesTheVerifiedFileWithItsModeForItsWriterToCommit) {
  testing::TempDir tmp;
  // 5 * 1048576 + 17 = 5242897 bytes: the 17 make the size no whole number of MiB, so a short tail
  // has to come out right too.
  const Bytes content = testing::seeded_bytes((5u << 20) + 17, 3);
  const FileEntry entry = FileEntry::from_bytes("bin/game", content, true);
  testing::stage_chunks(tmp / "staging", entry, content);
  // The item only points to the entry, which must therefore outlive it and stay where it is.
  const WorkItem item{&entry, "bin/game"};
  auto writer = assemble(item, testing::open_folder(tmp / "game"), testing::open_folder(tmp / "staging"));
  ASSERT_TRUE(writer.ok()) << render_error(writer.error());
  EXPECT_FALSE(fs::exists(tmp / "game" / "bin" / "game"));
#ifdef _WIN32
  EXPECT_TRUE(fs::exists(tmp / "game" / "bin" / "game.part"));  // its writer shares it with no reader
#else
  EXPECT_EQ(testing::read_file(tmp / "game" / "bin" / "game.part"), content);
#endif

  ASSERT_TRUE(writer->commit().ok());
  EXPECT_EQ(testing::read_file(tmp / "game" / "bin" / "game"), content);
  EXPECT_FALSE(fs::exists(tmp / "game" / "bin" / "game.part"));
  // An empty result means there is no execute permission to check here, and the check is passed
  // over.
  if (const auto executable = testing::execute_permission(tmp / "game" / "bin" / "game")) {
    EXPECT_TRUE(*executable);
  }
}

TEST(Assemble, RefusesContentThatDoesNotMatchTheHash) {
  testing::TempDir tmp;
  const Bytes content = testing::seeded_bytes(1u << 20, 4);
  FileEntry entry = FileEntry::from_bytes("data/x.pak", content, false);
  testing::stage_chunks(tmp / "staging", entry, content);
  testing::write_file(tmp / "game" / "data" / "x.pak", testing::to_bytes("old"));
  // The hash is changed only after staging, so the chunks still fit their own hashes and only the
  // check of the whole file can fail.
  entry.hash = chunk_id(testing::to_bytes("something else"));
  const WorkItem item{&entry, "data/x.pak"};
  auto assembled = assemble(item, testing::open_folder(tmp / "game"), testing::open_folder(tmp / "staging"));
  ASSERT_FALSE(assembled.ok());
  EXPECT_EQ(render_error(assembled.error()), "data/x.pak doesn't match its manifest");
  EXPECT_EQ(testing::read_file(tmp / "game" / "data" / "x.pak"), testing::to_bytes("old"));
  EXPECT_FALSE(fs::exists(tmp / "game" / "data" / "x.pak.part"));
}

TEST(Assemble, NamesAMissingStagedChunk) {
  testing::TempDir tmp;
  const Bytes content = testing::seeded_bytes(1000, 5);
  const FileEntry entry = FileEntry::from_bytes("f", content, false);
  // Nothing was staged, so the first chunk is already missing; the message gives its hash, then
  // the system's text.
  auto assembled = assemble({&entry, "f"}, testing::open_folder(tmp / "game"), testing::open_folder(tmp / "staging"));
  ASSERT_FALSE(assembled.ok());
  EXPECT_EQ(render_error(assembled.error()),
            "staged chunk " + entry.chunks[0].hash + ": " +
                test::system_error_text("No such file or directory (os error 2)", 2));
}

}  // namespace
}  // namespace quellan
