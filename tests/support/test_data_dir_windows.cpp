#include "test_data_dir.hpp"

#include "install/data_dir.hpp"

namespace quellan::test {

std::optional<std::filesystem::path> use_data_dir_below(ScopedEnvironment&, const std::filesystem::path&) {
  return data_dir();
}

bool hide_data_dir(ScopedEnvironment&) { return false; }

}  // namespace quellan::test
