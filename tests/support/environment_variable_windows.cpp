#include <cstdlib>

#include "environment_variable.hpp"

namespace quellan::test {

// _putenv_s changes the C library's copy and the process's own block
// (GetEnvironmentVariableW, CreateProcessW); an empty value removes the
// variable from both, so an empty value cannot be set on Windows.
void set_variable(const std::string& name, const std::string& value) {
  ::_putenv_s(name.c_str(), value.c_str());
}

void unset_variable(const std::string& name) { ::_putenv_s(name.c_str(), ""); }

}  // namespace quellan::test
