/*
 * Feeds two environment variables to xdg_data_dir(), which does the choosing.
 */
#include <cstdlib>

#include "install/data_dir.hpp"

namespace quellan {
namespace {

std::optional<std::string_view> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  // Borrows the environment's own storage, so the view is good only until that variable changes.
  return std::string_view(value);
}

}  // namespace

std::optional<std::filesystem::path> data_dir() {
  return xdg_data_dir(environment_variable("XDG_DATA_HOME"), environment_variable("HOME"));
}

}  // namespace quellan
