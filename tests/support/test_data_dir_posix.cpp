#include "test_data_dir.hpp"

namespace quellan::test {

std::optional<std::filesystem::path> use_data_dir_below(ScopedEnvironment& env, const std::filesystem::path& dir) {
  env.set("XDG_DATA_HOME", dir.string());
  return dir / "quellan";
}

bool hide_data_dir(ScopedEnvironment& env) {
  env.unset("XDG_DATA_HOME").unset("HOME");
  return true;
}

}  // namespace quellan::test
