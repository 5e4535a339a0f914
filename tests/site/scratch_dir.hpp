// A fresh empty directory for one test, removed with everything in it when
// the test ends.
#pragma once

#include <atomic>
#include <filesystem>
#include <random>
#include <string>

namespace quellan::testing {

class ScratchDir {
 public:
  ScratchDir() {
    // A random number tells test processes apart (ctest runs several at
    // once), the counter the folders of one process.
    static const unsigned run = std::random_device{}();
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("quellan-site-test-" + std::to_string(run) + "-" + std::to_string(counter.fetch_add(1)));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace quellan::testing
