/*
 * Checks that a DirHandle opened on a root folder opens, lists and removes what lies below it
 * without following symbolic links. The fixture makes the root and, beside it, an outside folder
 * with one file, which serves as the target of the links. Tables of cases arrange an entry, call
 * the handle and compare the result or the exact error text. Where a call may replace or remove a
 * link, the outside folder is compared before and after to show that nothing was reached through
 * it.
 */
#include "files/dir_handle.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "temp_dir.hpp"
#include "test_site.hpp"
#include "tree_state.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::to_bytes;

// ELOOP as Linux words and numbers it; other systems may use another number.
constexpr const char* LOOP = "Too many levels of symbolic links (os error 40)";

class DirHandleTest : public ::testing::Test {
 protected:
  DirHandleTest() {
    testing::write_file(outside_ / "keep.txt", to_bytes("outside"));
    fs::create_directories(root_);
  }
  // Opens a new handle on each call. It uses EXPECT because ASSERT returns without a value and so
  // compiles only in functions returning void.
  DirHandle root() {
    auto opened = DirHandle::open_root(root_);
    EXPECT_TRUE(opened.ok());
    return std::move(opened).value();
  }

  // Must stay the first member: both paths below are built from it, and members are initialised in
  // the order of their declaration.
  testing::TempDir tmp_;
  fs::path root_ = tmp_ / "root";
  fs::path outside_ = tmp_ / "outside";
};

// One row of the open_dir table: `arrange` prepares the entry at `at` (root/sub/a), then open_dir
// runs with `missing`.
struct OpenDirCase {
  const char* name;
  std::function<void(const fs::path& at, const fs::path& outside)> arrange;
  MissingDir missing;
  const char* error;  // empty: opens a real folder at "sub/a"
};

TEST_F(DirHandleTest, OpenDirNeverFollowsALinkAndReplacesOneWhenCreating) {
  const auto nothing = [](const fs::path&, const fs::path&) {};
  const auto folder = [](const fs::path& at, const fs::path&) { fs::create_directories(at); };
  const auto link = [](const fs::path& at, const fs::path& outside) {
    fs::create_directories(at.parent_path());
    fs::create_symlink(outside, at);
  };
  // Makes "sub" itself the link and puts a real "a" in its target, so an open that followed the
  // link would find a folder and succeed.
  const auto link_above = [](const fs::path& at, const fs::path& outside) {
    fs::create_directories(outside / "a");
    fs::create_symlink(outside, at.parent_path());
  };
  const auto file = [](const fs::path& at, const fs::path&) { testing::write_file(at, to_bytes("f")); };
  const OpenDirCase cases[] = {
      {"missing", nothing, MissingDir::Fail, "No such file or directory (os error 2)"},
      {"missing, created", nothing, MissingDir::Create, ""},
      {"a folder", folder, MissingDir::Fail, ""},
      {"a link", link, MissingDir::Fail, LOOP},
      {"a link, replaced", link, MissingDir::Create, ""},
      {"a link above it", link_above, MissingDir::Fail, LOOP},
      {"a link above it, replaced", link_above, MissingDir::Create, ""},
      {"a file", file, MissingDir::Fail, "Not a directory (os error 20)"},
      {"a file, kept", file, MissingDir::Create, "Not a directory (os error 20)"},
  };
  for (const OpenDirCase& row : cases) {
    SCOPED_TRACE(row.name);
    // remove_all deletes a link and not what it points to, so the outside folder survives from row
    // to row.
    fs::remove_all(root_ / "sub");
    row.arrange(root_ / "sub" / "a", outside_);
    // Taken after `arrange`, which may itself add a folder outside; only changes made by open_dir
    // count.
    const auto outside_before = testing::tree_state(outside_);

    auto opened = root().open_dir("sub/a", row.missing);
    if (*row.error == '\0') {
      ASSERT_TRUE(opened.ok()) << render_error(opened.error());
      // symlink_status looks at the entry itself. A check that followed links would also pass with
      // the link still in place.
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(root_ / "sub" / "a")));
      EXPECT_FALSE(fs::is_symlink(fs::symlink_status(root_ / "sub")));
    } else {
      ASSERT_FALSE(opened.ok());
      EXPECT_EQ(render_error(opened.error()), row.error);
    }
    EXPECT_EQ(testing::tree_state(outside_), outside_before);
  }
}

// The outside folder does exist, so the refusal comes from the ".." in the path and not from a
// missing folder.
TEST_F(DirHandleTest, OpenDirRefusesToClimbOut) {
  auto opened = root().open_dir("../outside");
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(render_error(opened.error()), "Invalid argument (os error 22)");
}

struct OpenFileCase {
  const char* name;
  std::function<void(const fs::path& at, const fs::path& outside)> arrange;
  const char* error;  // empty: reads "content"
};

TEST_F(DirHandleTest, OpenFileReadsOnlyRegularFilesReachedThroughNoLink) {
  const OpenFileCase cases[] = {
      {"a regular file", [](const fs::path& at, const fs::path&) { testing::write_file(at, to_bytes("content")); },
       ""},
      {"missing", [](const fs::path& at, const fs::path&) { fs::create_directories(at.parent_path()); },
       "No such file or directory (os error 2)"},
      {"a link to a file",
       [](const fs::path& at, const fs::path& outside) {
         fs::create_directories(at.parent_path());
         fs::create_symlink(outside / "keep.txt", at);
       },
       LOOP},
      {"in a linked folder",
       [](const fs::path& at, const fs::path& outside) {
         // The linked folder holds a readable "f" with the very content a success would show, so
         // following the link could not go unnoticed.
         testing::write_file(outside / "f", to_bytes("content"));
         fs::create_symlink(outside, at.parent_path());
       },
       LOOP},
      {"a FIFO",
       [](const fs::path& at, const fs::path&) {
         // A plain open of a FIFO for reading waits for a writer, and none comes here, so this row
         // also shows that open_file returns.
         fs::create_directories(at.parent_path());
         ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
       },
       "not a regular file"},
      {"a folder", [](const fs::path& at, const fs::path&) { fs::create_directories(at); },
       "not a regular file"},
  };
  for (const OpenFileCase& row : cases) {
    SCOPED_TRACE(row.name);
    fs::remove_all(root_ / "sub");
    row.arrange(root_ / "sub" / "f", outside_);

    auto reader = root().open_file("sub/f");
    if (*row.error == '\0') {
      ASSERT_TRUE(reader.ok()) << render_error(reader.error());
      // The buffer is longer than the 7 bytes of "content", so surplus bytes in the file would
      // show up in the comparison.
      std::string text(16, '\0');
      auto n = reader->read(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
      ASSERT_TRUE(n.ok());
      text.resize(*n);
      EXPECT_EQ(text, "content");
    } else {
      ASSERT_FALSE(reader.ok());
      EXPECT_EQ(render_error(reader.error()), row.error);
    }
  }
}

TEST_F(DirHandleTest, RemoveTreeRemovesLinksAsEntriesAndKeepsTheirTargets) {
  testing::write_file(root_ / "tree" / "deep" / "file", to_bytes("x"));
  fs::create_symlink(outside_, root_ / "tree" / "deep" / "to-outside");
  fs::create_symlink(outside_ / "keep.txt", root_ / "tree" / "to-file");
  const auto outside_before = testing::tree_state(outside_);

  const DirHandle handle = root();
  ASSERT_TRUE(handle.remove_tree("tree").ok());
  // Asks about the entry itself, so even a link left behind without its target would count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "tree")));
  EXPECT_TRUE(handle.remove_tree("tree").ok());  // already gone is fine
  EXPECT_EQ(testing::tree_state(outside_), outside_before);

  // A link as the tree itself goes as an entry too.
  fs::create_symlink(outside_, root_ / "linked");
  ASSERT_TRUE(remove_tree_below(handle, "linked").ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "linked")));
  EXPECT_EQ(testing::tree_state(outside_), outside_before);
  // Here even the parent is missing, and that counts as success too.
  EXPECT_TRUE(remove_tree_below(handle, "missing/below").ok());
}

// A path longer than the kernel takes in one call is walked name by name,
// with the same refusal of links.
TEST_F(DirHandleTest, PathBeyondTheSystemsLengthLimitIsWalkedWithoutFollowingLinks) {
  fs::path deep;
  // 500 names of 10 characters with 499 separators make 5,499 characters, past Linux's limit of
  // 4,096 for one path.
  for (int i = 0; i < 500; ++i) deep /= "folder" + std::to_string(1000 + i);
  ASSERT_GT(deep.native().size(), 4096u);
  const DirHandle handle = root();
  ASSERT_TRUE(handle.open_dir(deep, MissingDir::Create).ok());
  auto reopened = handle.open_dir(deep);
  ASSERT_TRUE(reopened.ok()) << render_error(reopened.error());
  // The full path is too long for a single call, so the link is made relative to the handle of the
  // deepest folder.
  ASSERT_EQ(::symlinkat(outside_.c_str(), reopened->native_handle(), "link"), 0);
  auto through_link = handle.open_dir(deep / "link");
  ASSERT_FALSE(through_link.ok());
  EXPECT_EQ(render_error(through_link.error()), LOOP);
  // Naming the topmost folder takes all 500 levels along, including the link at the bottom, whose
  // target must stay.
  ASSERT_TRUE(handle.remove_tree("folder1000").ok());
  EXPECT_TRUE(fs::is_empty(root_));
  EXPECT_TRUE(fs::exists(outside_ / "keep.txt"));
}

TEST_F(DirHandleTest, ListTellsRealFoldersFromLinksToThem) {
  fs::create_directories(root_ / "folder");
  fs::create_symlink(outside_, root_ / "link");
  testing::write_file(root_ / "file", to_bytes("x"));
  auto entries = root().list();
  ASSERT_TRUE(entries.ok());
  // The map sorts by name, so the check does not depend on the order in which the entries are
  // listed.
  std::map<std::string, bool> found;
  for (const DirEntry& entry : *entries) found[entry.name] = entry.is_dir;
  EXPECT_EQ(found, (std::map<std::string, bool>{{"file", false}, {"folder", true}, {"link", false}}));
}

}  // namespace
}  // namespace quellan
