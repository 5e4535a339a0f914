/*
 * Checks that windows_data_dir adds velmont, quellan and data to a given folder, using the
 * separator of the platform the test runs on.
 */
#include "install/data_dir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quellan {
namespace {

TEST(WindowsDataDir, IsLocalAppDataThenVelmontQuellanData) {
  const std::string separator(1, static_cast<char>(std::filesystem::path::preferred_separator));
  const std::string suffix = "velmont" + separator + "quellan" + separator + "data";
  EXPECT_EQ(windows_data_dir("C:\\Users\\p\\AppData\\Local").string(),
            "C:\\Users\\p\\AppData\\Local" + separator + suffix);
  // The slash already there gets no second separator.
  EXPECT_EQ(windows_data_dir("/local/").string(), "/local/" + suffix);
}
}  // namespace
}  // namespace quellan
