/*
 * Builds the failure text, ending in the line feed that the Windows reporter strips.
 */
#include "app/startup_failure.hpp"

namespace quellan {

std::string startup_failure_text(const EngineError& error) {
  std::string text = "Error: ";
  text += render_error(error);
  text += '\n';
  return text;
}

}  // namespace quellan
