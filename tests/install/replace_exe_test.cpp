#include "install/replace_exe.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "open_folder.hpp"
#include "temp_dir.hpp"
#include "test_site.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::to_bytes;

TEST(ReplaceExe, PathWithoutParentIsRefusedBeforeAnythingMoves) {
  testing::TempDir tmp;
  testing::write_file(tmp / "new", to_bytes("new launcher"));
  auto replaced = replace_running_executable(testing::open_folder(tmp.path()), "new", "quellan-launcher");
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(render_error(replaced.error()), "path has no parent");
  EXPECT_EQ(testing::read_file(tmp / "new"), to_bytes("new launcher"));
  EXPECT_FALSE(fs::exists("quellan-launcher"));
}

// A link where the new launcher should be is refused: its target is neither
// made executable nor put in place of the running launcher.
TEST(ReplaceExe, NewFileThatIsALinkIsRefusedAndItsTargetUntouched) {
  testing::TempDir tmp;
  testing::write_file(tmp / "elsewhere", to_bytes("not the launcher"));
  fs::permissions(tmp / "elsewhere", fs::perms(0644));
  fs::create_directories(tmp / "work");
  fs::create_symlink(tmp / "elsewhere", tmp / "work" / "new");
  testing::write_file(tmp / "install" / "quellan-launcher", to_bytes("old launcher"));

  auto replaced = replace_running_executable(testing::open_folder(tmp / "work"), "new",
                                             tmp / "install" / "quellan-launcher");
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(render_error(replaced.error()), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(fs::status(tmp / "elsewhere").permissions(), fs::perms(0644));
  EXPECT_EQ(testing::read_file(tmp / "install" / "quellan-launcher"), to_bytes("old launcher"));
}

}  // namespace
}  // namespace quellan
