/*
 * Standard error is tested with isatty; the console object changes nothing.
 */
#include <unistd.h>

#include "tool_console.hpp"

namespace quellan::tools {

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

}  // namespace quellan::tools
