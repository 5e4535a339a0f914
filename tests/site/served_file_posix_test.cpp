// Links in a served directory (Wine cannot make them for the Windows build).
#include <gtest/gtest.h>

#include "served_file_fixture.hpp"

namespace quellan::site {
namespace {

TEST_F(ServedFileTest, FollowsLinksOnlyWhileTheyStayBelowTheRoot) {
  std::filesystem::create_symlink(dir_.path() / "secret", root_ / "escape");
  std::filesystem::create_symlink("download/chunks/abc", root_ / "inside-link");
  EXPECT_EQ(look_up("/inside-link"),
            std::make_tuple(Status::Found, 5u, std::string("application/octet-stream")));
  EXPECT_EQ(std::get<0>(look_up("/escape")), Status::NotFound);
}

}  // namespace
}  // namespace quellan::site
