/*
 * Reads the arguments from the process's own command line and switches the console to UTF-8 while
 * a Utf8Console lives, its constructor saving the settings that its destructor puts back.
 */
#include <windows.h>
#include <shellapi.h>

#include "path_text.hpp"
#include "tool_console.hpp"

namespace quellan::site {

std::vector<std::string> utf8_arguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  // The first is the program itself.
  for (int i = 1; i < count; ++i) arguments.push_back(path_text(std::filesystem::path(wide[i])));
  ::LocalFree(wide);
  return arguments;
}

// GetConsoleMode fails on a pipe or file handle, which makes it the terminal test.
bool stderr_is_terminal() {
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
    // True only if the change took effect; otherwise the destructor leaves the mode alone.
    restore_mode_ = ::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  }
}

Utf8Console::~Utf8Console() {
  if (restore_mode_) ::SetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), static_cast<DWORD>(error_mode_));
  if (output_code_page_ != 0) ::SetConsoleOutputCP(output_code_page_);
}

}  // namespace quellan::site
