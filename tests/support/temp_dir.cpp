#include "temp_dir.hpp"

#include <random>
#include <stdexcept>
#include <system_error>

namespace quellan::testing {

// A random name, made with create_directory (which fails on an existing
// entry rather than reusing it), tried until one is free.
TempDir::TempDir() {
  static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937_64 random(seed());
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "quellan-test-";
    for (int i = 0; i < 12; ++i) name.push_back(LETTERS[random() % (sizeof LETTERS - 1)]);
    std::error_code ec;
    if (std::filesystem::create_directory(base / name, ec)) {
      path_ = base / name;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace quellan::testing
