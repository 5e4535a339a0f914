#include "install/command_line_quote.hpp"

namespace quellan {
namespace {

// Characters that end an unquoted argument, or change how it is read.
bool needs_quotes(std::string_view arg) {
  return arg.empty() || arg.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

}  // namespace

std::string quote_windows_argument(std::string_view arg) {
  if (!needs_quotes(arg)) return std::string(arg);
  // Inside quotes, backslashes are literal unless a quote follows them: then
  // each pair is one backslash and an odd one escapes the quote. So a run
  // before a quote (or before the closing quote) is doubled, and a quote of
  // the argument gets one more backslash.
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, '\\');
  quoted.push_back('"');
  return quoted;
}

Result<std::string> windows_command_line(std::string_view program, std::span<const std::string> args) {
  if (program.find('"') != std::string_view::npos) {
    return EngineError::message("the program path {} holds a quote", {program});
  }
  if (program.find('\0') != std::string_view::npos) {
    return EngineError::message("the program path {} holds a NUL character", {program});
  }
  // The program name is read up to the next quote, backslashes and all.
  std::string line = "\"";
  line += program;
  line += '"';
  for (const std::string& arg : args) {
    if (arg.find('\0') != std::string::npos) {
      return EngineError::message("the argument {} holds a NUL character", {arg});
    }
    line += ' ';
    line += quote_windows_argument(arg);
  }
  return line;
}

}  // namespace quellan
