// Setting and removing one of this process's environment variables (the C
// library's copy and the system's, which child processes inherit).
#pragma once

#include <string>

namespace quellan::test {

void set_variable(const std::string& name, const std::string& value);
void unset_variable(const std::string& name);

}  // namespace quellan::test
