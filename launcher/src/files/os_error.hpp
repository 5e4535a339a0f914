// Operating-system failures as engine errors. This is the one place where an
// OS error number becomes text, so every such failure reads the same way:
// the system's own message, then " (os error N)", for example
// "No such file or directory (os error 2)", or on Windows "The system cannot
// find the file specified (os error 2)".
#pragma once

#include <string>
#include <system_error>

#include "patch/src/error.hpp"

namespace quellan {

// The system's own text for `errnum`, an errno value (a GetLastError code on
// Windows, its text from FormatMessageW as UTF-8), as the system words it.
[[nodiscard]] std::string system_message(int errnum);

// `errnum` is an errno value (a GetLastError code on Windows).
[[nodiscard]] EngineError os_error(int errnum);

// A failure to allocate memory, as the system words it ("Cannot allocate
// memory (os error 12)" on Linux): an error like any other, for code that
// catches std::bad_alloc rather than let the process end.
[[nodiscard]] EngineError out_of_memory();

// The same for an error code reported by std::filesystem or the standard
// library: a system_category code reads as system_message gives it, any
// other as its category words it.
[[nodiscard]] EngineError os_error(const std::error_code& code);

}  // namespace quellan
