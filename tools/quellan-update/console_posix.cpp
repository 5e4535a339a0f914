/*
 * isatty answers for standard error; the setup object saves and restores nothing.
 */
#include <unistd.h>

#include "console.hpp"

namespace quellan::update_tool {

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

ConsoleSetup::ConsoleSetup() = default;
ConsoleSetup::~ConsoleSetup() = default;

}  // namespace quellan::update_tool
