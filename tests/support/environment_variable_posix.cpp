/*
 * Changes this process's environment with setenv and unsetenv; the final 1 replaces an existing
 * value.
 */
#include <cstdlib>

#include "environment_variable.hpp"

namespace quellan::test {

void set_variable(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void unset_variable(const std::string& name) { ::unsetenv(name.c_str()); }

}  // namespace quellan::test
