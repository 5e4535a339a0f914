// The write_atomic tests' folder (made afresh for each test, removed after
// it) and small helpers around it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quellan {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class WriteAtomic : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name together keep test processes that run side by side out of
    // each other's folders.
    dir_ = fs::temp_directory_path() /
           ("quellan-write-atomic-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left a folder of the same name, and its entries
    // would turn up in names().
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string read(const fs::path& p) {
    // Binary mode keeps the bytes as they are, without line-ending translation on Windows.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The temporary stream closes at the end of the statement, so the text is in the file once put
  // returns.
  static void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static Bytes bytes(const std::string& text) { return {text.begin(), text.end()}; }
  // The directory's entries, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      found.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no set order, so a comparison with a fixed list needs the sort.
    std::sort(found.begin(), found.end());
    return found;
  }

  fs::path dir_;
};

}  // namespace quellan
