// Operating-system failures as engine errors. This is the one place where an
// OS error number becomes text, so every such failure reads the same way:
// the system's own message, then " (os error N)", for example
// "No such file or directory (os error 2)".
#pragma once

#include <system_error>

#include "patch/src/error.hpp"

namespace quellan {

// `errnum` is an errno value (a GetLastError code on Windows).
[[nodiscard]] EngineError os_error(int errnum);

// The same for an error code reported by std::filesystem or the standard
// library; its category supplies the text.
[[nodiscard]] EngineError os_error(const std::error_code& code);

}  // namespace quellan
