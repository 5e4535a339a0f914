// Names only Windows reads as paths: a backslash separates, a drive letter
// or a ':' stream leaves the plain name. None is a name a launcher asks for.
#include <gtest/gtest.h>

#include "served_file_fixture.hpp"

namespace quellan::site {
namespace {

TEST_F(ServedFileTest, WindowsPathFormsFindNothing) {
  const std::string secret = (dir_.path() / "secret").generic_string();
  const std::string rows[] = {
      "/download\\..\\..\\secret",
      "/..\\secret",
      "/" + secret,
      "/download\\chunks\\" + CHUNK_ID,
      "/download/chunks\\" + CHUNK_ID,
      MANIFEST + ":stream",
      MANIFEST + "::$DATA",
      "/DOWNLOAD/linux-x86_64/manifest.json",
  };
  for (const std::string& path : rows) {
    SCOPED_TRACE(path);
    EXPECT_NE(std::get<0>(look_up(path)), Status::Found);
  }
  EXPECT_EQ(std::get<0>(look_up(MANIFEST)), Status::Found);
}

}  // namespace
}  // namespace quellan::site
