/*
 * Checks atomic writing by what it leaves on disk: the target's content and, in many tests, the
 * folder's whole listing, so that a stray ".part" file fails a test just as wrong content does.
 * Some tests make the whole write in one write_atomic call; others take AtomicWriter through
 * create and write, then end it by commit, by discard or by letting it go out of scope. Failures
 * are compared as whole rendered messages. The name helpers part_path and is_part_name are checked
 * against each other as well.
 */
#include "files/write_atomic.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <system_error>
#include <string_view>

#include "system_error_text.hpp"
#include "write_atomic_fixture.hpp"

namespace quellan {
namespace {

TEST_F(WriteAtomic, CreatesOrReplacesTheTargetAndLeavesNothingElse) {
  const fs::path target = dir_ / "file.bin";
  // Of the six writes only the first finds no target. The other five replace one, with the empty
  // text both replacing content and being replaced.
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
  // The suffix goes after the whole name and doesn't take the extension's place, so "game.exe" and
  // "game.dll" in one folder would not share a ".part" file.
  EXPECT_EQ(part_path("/a/b/game.exe"), fs::path("/a/b/game.exe.part"));
  EXPECT_EQ(part_path("s/0123abcd"), fs::path("s/0123abcd.part"));
}

// What gc takes for a leftover of an interrupted write, and nothing else.
TEST(IsPartName, MatchesOnlyNamesThatPartPathGives) {
  struct Row {
    std::string_view name;
    bool part;
  };
  // A match needs the exact lower-case suffix at the very end and at least one character before
  // it: "x.part" passes, while "x.Part" and "x.part " with its trailing space don't.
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
  // Ties the two helpers together: a change of suffix in only one of them fails here. The folder
  // is stripped first, as is_part_name is given a bare name.
  EXPECT_TRUE(is_part_name(part_path("s/0123abcd").filename().string()));
}

TEST_F(WriteAtomic, LeftoverPartFileIsReplaced) {
  const fs::path target = dir_ / "chunk";
  // The leftover is longer than the new content on purpose: writing 3 bytes over 1000 without
  // emptying the file would leave 997 old ones after "new".
  put(dir_ / "chunk.part", std::string(1000, 'x'));
  ASSERT_TRUE(write_atomic(target, bytes("new")).ok());
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"chunk"});
}

// A hard link shares the other file's content and permissions: opening it
// would overwrite that file and make it executable.
TEST_F(WriteAtomic, LeftoverPartHardLinkIsReplacedNotWrittenThrough) {
  const fs::path elsewhere = dir_ / "elsewhere";
  put(elsewhere, "untouched");
  fs::permissions(elsewhere, fs::perms(0644));
  const fs::perms permissions = fs::status(elsewhere).permissions();  // 0666 on Windows
  fs::create_hard_link(elsewhere, dir_ / "game.part");
  // Executable mode is asked for so that a permission change made through the shared link would
  // show in the check of elsewhere's permissions.
  ASSERT_TRUE(write_atomic(dir_ / "game", bytes("new"), FileMode::Executable).ok());
  EXPECT_EQ(read(dir_ / "game"), "new");
  EXPECT_EQ(read(elsewhere), "untouched");
  EXPECT_EQ(fs::status(elsewhere).permissions(), permissions);
  // The count was 2 while "game.part" was linked. It is 1 only if that name was removed and "game"
  // is a file of its own; a reused link would keep it at 2.
  EXPECT_EQ(fs::hard_link_count(elsewhere), 1u);
}

TEST_F(WriteAtomic, DiscardedWriterRemovesItsPartAndKeepsTheTarget) {
  const fs::path target = dir_ / "file";
  put(target, "old");
  auto writer = AtomicWriter::create(target);
  ASSERT_TRUE(writer.ok());
  ASSERT_TRUE(writer->write(bytes("half of the new")).ok());
  // The writer is still alive during the checks below, so it is discard itself, not the
  // destructor, that must have removed the ".part" file.
  writer->discard();
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"file"});
}

TEST_F(WriteAtomic, MissingDirectoryFailsWithTheSystemsTextAlone) {
  auto r = write_atomic(dir_ / "missing" / "file", bytes("x"));
  ASSERT_FALSE(r.ok());
  // The comparison is exact, so it would also fail if a path were put in front of the system's
  // message.
  EXPECT_EQ(render_error(r.error()), test::system_error_text("No such file or directory (os error 2)", 2));
}

// A failed rename leaves the target as it was, and takes its ".part" file
// away with it.
TEST_F(WriteAtomic, TargetThatIsADirectoryIsNotReplaced) {
  // The inner folder shows afterwards that the directory kept its content and wasn't emptied or
  // made anew.
  fs::create_directories(dir_ / "taken" / "inner");
  auto r = write_atomic(dir_ / "taken", bytes("x"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(render_error(r.error()), test::system_error_text("Is a directory (os error 21)", 5));
  EXPECT_TRUE(fs::is_directory(dir_ / "taken" / "inner"));
  EXPECT_EQ(names(), (std::vector<std::string>{"taken"}));
}

TEST_F(WriteAtomic, SyncDirectoryFlushesAnExistingDirectoryOnly) {
  EXPECT_TRUE(sync_directory(dir_).ok());
  auto r = sync_directory(dir_ / "missing");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(render_error(r.error()), test::system_error_text("No such file or directory (os error 2)", 2));
}

// A writer dropped without a commit (a failure on the way) leaves the old
// content and no ".part" file to take up space.
TEST_F(WriteAtomic, UncommittedWriterLeavesTheOldContentAndNoPart) {
  const fs::path target = dir_ / "file";
  put(target, "old");
  {
    // The block ends the writer's life before the checks, which leaves the clean-up to its
    // destructor.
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
  // An empty piece must succeed and add nothing: "a", "bc", "" and "def" give "abcdef".
  for (const char* piece : {"a", "bc", "", "def"}) ASSERT_TRUE(writer->write(bytes(piece)).ok());
  // Nothing shows at the target before commit, however much has been written.
  EXPECT_FALSE(fs::exists(target));
  ASSERT_TRUE(writer->commit().ok());
  EXPECT_EQ(read(target), "abcdef");
}

// IfExists::Fail writes a new file only: whatever is at the target (a file,
// a link, a folder) stays as it was, and no ".part" is left.
TEST_F(WriteAtomic, IfExistsFailNeverReplacesTheTarget) {
  const fs::path target = dir_ / "key.pem";
  // With nothing at the target, IfExists::Fail must not stop the write.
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
      {"a dangling link",
       [](const fs::path& at) {
         std::error_code unsupported;  // Wine makes no symbolic links
         fs::create_symlink("nowhere", at, unsupported);
       }},
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears what the first write or the previous row left, since a link or folder can't be made
    // at a name already taken. A link is removed itself, not followed.
    fs::remove_all(target);
    row.make(target);
    // symlink_status looks at the link itself. fs::status would follow the dangling link and
    // report not_found, and that row would be skipped everywhere.
    const auto before = fs::symlink_status(target).type();
    if (before == fs::file_type::not_found) {
      std::cout << "cannot make " << row.name << " here; skipped\n";
      continue;
    }
    const Result<void> written = write_atomic(target, bytes("second"), FileMode::OwnerOnly,
                                              DirectorySync::Now, IfExists::Fail);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(render_error(written.error()), test::system_error_text("File exists (os error 17)", 183));
    EXPECT_EQ(fs::symlink_status(target).type(), before);
    // Only the plain file has content to compare; for the link and the folder the unchanged type
    // has to do.
    if (before == fs::file_type::regular) {
      EXPECT_EQ(read(target), "kept");
    }
    EXPECT_EQ(names(), std::vector<std::string>{"key.pem"});
  }
}

}  // namespace
}  // namespace quellan
