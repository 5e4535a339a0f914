/*
 * Checks the parts of replacing a running executable that need no running launcher: refusal of a
 * path without a parent, the form of set-aside names, and clean-up where there is nothing to
 * clean.
 */
#include "install/replace_exe.hpp"

#include <gtest/gtest.h>

#include "open_folder.hpp"
#include "temp_dir.hpp"
#include "test_site.hpp"
#include "tree_state.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::to_bytes;

TEST(ReplaceExe, PathWithoutParentIsRefusedBeforeAnythingMoves) {
  testing::TempDir tmp;
  testing::write_file(tmp / "new", to_bytes("new launcher"));
  // The target is a bare file name, so its parent path is empty.
  auto replaced = replace_running_executable(testing::open_folder(tmp.path()), "new", "quellan-launcher");
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(render_error(replaced.error()), "path has no parent");
  EXPECT_EQ(testing::read_file(tmp / "new"), to_bytes("new launcher"));
  // A relative path resolves against the test's working directory, not `tmp`, so a stray launcher
  // would appear there.
  EXPECT_FALSE(fs::exists("quellan-launcher"));
}

TEST(SetAside, NamesAreTheExecutableNameThenOldAndSixteenHexDigits) {
  EXPECT_EQ(set_aside_name("quellan.exe", 0x0123456789abcdefull), "quellan.exe.old-0123456789abcdef");
  // 0x2a has two hex digits, so fourteen zeros pad it to sixteen.
  EXPECT_EQ(set_aside_name("quellan.exe", 0x2a), "quellan.exe.old-000000000000002a");
  const struct {
    const char* name;
    bool is_set_aside;
  } rows[] = {
      {"quellan.exe.old-0123456789abcdef", true},
      {"quellan.exe.old-ffffffffffffffff", true},
      {"quellan.exe.old-0123456789ABCDEF", false},   // upper case
      {"quellan.exe.old-0123456789abcde", false},    // 15 digits
      {"quellan.exe.old-0123456789abcdef0", false},  // 17 digits
      {"quellan.exe.old-0123456789abcdeg", false},
      {"quellan.exe.part", false},
      {"quellan.exe", false},
      {"game.exe.old-0123456789abcdef", false},      // another program's name
      {"xquellan.exe.old-0123456789abcdef", false},
      {"quellan.exe.new-0123456789abcdef", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_set_aside_name("quellan.exe", row.name), row.is_set_aside);
  }
  // The suffix is well formed here, so only the empty executable name can make this false.
  EXPECT_FALSE(is_set_aside_name("", ".old-0123456789abcdef"));
}

TEST(SetAside, AMissingFolderOrNoParentIsLeftAlone) {
  testing::TempDir tmp;
  // Neither call may throw, and this one must not create the folder it looks in.
  remove_set_aside(tmp / "missing" / "quellan-launcher");
  remove_set_aside("quellan-launcher");
  EXPECT_FALSE(fs::exists(tmp / "missing"));
}

}  // namespace
}  // namespace quellan
