/*
 * Takes the three fixed names off the end of the real data_dir and compares what is left with the
 * folders Windows names in the environment.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "install/data_dir.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;

// The local (not the roaming) application-data folder, which Windows also
// names in LOCALAPPDATA, then velmont\quellan\data.
TEST(DataDir, IsBelowTheLocalApplicationDataFolder) {
  const auto dir = data_dir();
  ASSERT_TRUE(dir.has_value());
  EXPECT_TRUE(dir->is_absolute()) << *dir;
  EXPECT_EQ(dir->filename(), "data");
  EXPECT_EQ(dir->parent_path().filename(), "quellan");
  EXPECT_EQ(dir->parent_path().parent_path().filename(), "velmont");
  const fs::path local = dir->parent_path().parent_path().parent_path();
  // Fits the longest value Windows allows, 32,767 characters, and its terminating null.
  wchar_t expected[32768];
  const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", expected, 32768);
  ASSERT_GT(length, 0u);
  // Compares the folders themselves, so a different spelling of the same path passes.
  EXPECT_TRUE(fs::equivalent(local, fs::path(expected))) << local;
  wchar_t roaming[32768];
  if (::GetEnvironmentVariableW(L"APPDATA", roaming, 32768) > 0 && fs::exists(roaming)) {
    EXPECT_FALSE(fs::equivalent(local, fs::path(roaming)));
  }
}

}  // namespace
}  // namespace quellan
