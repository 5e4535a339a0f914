/*
 * Tests the owner's execute bit with stat; a path that stat cannot read gives false.
 */
#include <sys/stat.h>

#include "execute_permission.hpp"

namespace quellan::testing {

std::optional<bool> execute_permission(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}

}  // namespace quellan::testing
