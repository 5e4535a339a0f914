#include "install/replace_exe.hpp"

#include <gtest/gtest.h>

#include "temp_dir.hpp"
#include "test_site.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::to_bytes;

TEST(ReplaceExe, PathWithoutParentIsRefusedBeforeAnythingMoves) {
  testing::TempDir tmp;
  testing::write_file(tmp / "new", to_bytes("new launcher"));
  auto replaced = replace_running_executable(tmp / "new", "quellan-launcher");
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(render_error(replaced.error()), "path has no parent");
  EXPECT_EQ(testing::read_file(tmp / "new"), to_bytes("new launcher"));
  EXPECT_FALSE(fs::exists("quellan-launcher"));
}

}  // namespace
}  // namespace quellan
