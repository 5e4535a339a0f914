#include "files/os_error.hpp"

#include <string>

namespace quellan {

EngineError os_error(int errnum) { return os_error(std::error_code(errnum, std::system_category())); }

EngineError os_error(const std::error_code& code) {
  std::string text =
      code.category() == std::system_category() ? system_message(code.value()) : code.message();
  // Windows' texts end in a full stop and a line break; the player sees one
  // line, with the code after it.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '.')) {
    text.pop_back();
  }
  return EngineError::wrap(text + " (os error " + std::to_string(code.value()) + ")");
}

}  // namespace quellan
