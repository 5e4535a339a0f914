/*
 * Tells the player through standard error alone, without a message box.
 */
#include <cstdio>

#include "app/startup_failure.hpp"

namespace quellan {

void report_startup_failure(const EngineError& error) {
  std::fputs(startup_failure_text(error).c_str(), stderr);
}

}  // namespace quellan
