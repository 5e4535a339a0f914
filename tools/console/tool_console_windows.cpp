/*
 * Saves the console's output code page and standard error's mode on construction and puts them
 * back on destruction. A zero code page or a false restore_mode_ marks a part with nothing to
 * undo.
 */
#include <windows.h>

#include "tool_console.hpp"

namespace quellan::tools {

bool stderr_is_terminal() {
  // The call fails for a pipe or a file, so success itself means a terminal.
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

Utf8Console::Utf8Console() {
  output_code_page_ = ::GetConsoleOutputCP();  // 0 without a console
  if (output_code_page_ != 0) ::SetConsoleOutputCP(CP_UTF8);
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (::GetConsoleMode(error, &mode) != 0) {
    error_mode_ = mode;
    restore_mode_ = ::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  }
}

Utf8Console::~Utf8Console() {
  if (restore_mode_) ::SetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), static_cast<DWORD>(error_mode_));
  if (output_code_page_ != 0) ::SetConsoleOutputCP(output_code_page_);
}

}  // namespace quellan::tools
