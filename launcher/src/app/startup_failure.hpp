// What the player learns when the launcher cannot open its window.
// startup_failure_posix.cpp and startup_failure_windows.cpp hold the two ways
// of telling it.
#pragma once

#include <string>

#include "patch/src/error.hpp"

namespace quellan {

// The one line written for `error`: "Error: " and the rendered error, then a
// line feed.
[[nodiscard]] std::string startup_failure_text(const EngineError& error);

// Writes startup_failure_text(error) to standard error. A GUI program's
// standard error is seen by nobody on Windows, so there the same text (without
// its line feed) also shows in a message box titled "Quellan", which returns
// once the player has dismissed it.
void report_startup_failure(const EngineError& error);

}  // namespace quellan
