// Names only Windows reads as paths: a backslash separates, a drive letter
// or a ':' stream leaves the plain name.
#include <gtest/gtest.h>

#include "served_file_fixture.hpp"

namespace quellan::site {
namespace {

TEST_F(ServedFileTest, WindowsPathFormsFindNothingOutsideTheRoot) {
  const std::string secret = (dir_.path() / "secret").generic_string();
  const std::string rows[] = {
      "/download\\..\\..\\secret",
      "/..\\secret",
      "/" + secret,
      "/download/manifest.json:stream",
      "/download/manifest.json::$DATA",
  };
  for (const std::string& path : rows) {
    SCOPED_TRACE(path);
    EXPECT_NE(std::get<0>(look_up(path)), Status::Found);
  }
  EXPECT_EQ(std::get<0>(look_up("/download\\chunks\\abc")), Status::Found);  // a Windows path inside
}

}  // namespace
}  // namespace quellan::site
