/*
 * Copies the arguments after the program name unchanged, with argc 0 giving an empty list, and
 * leaves the console alone.
 */
#include <unistd.h>

#include "tool_console.hpp"

namespace quellan::site {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

}  // namespace quellan::site
