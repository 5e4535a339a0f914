/*
 * Splits the process's own UTF-16 command line, ignoring the parameters of main, and converts each
 * argument with path_text.
 */
#include <windows.h>
#include <shellapi.h>

#include "arguments.hpp"
#include "patch/src/path_text.hpp"

namespace quellan::site {

std::vector<std::string> utf8_arguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  // The array and its strings are one block, so one LocalFree releases both.
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  // The first is the program itself.
  for (int i = 1; i < count; ++i) arguments.push_back(path_text(std::filesystem::path(wide[i])));
  ::LocalFree(wide);
  return arguments;
}

}  // namespace quellan::site
