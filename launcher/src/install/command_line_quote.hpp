// One Windows command line from a program path and an argument list.
//
// A Windows process receives a single command line, which its C runtime (or
// CommandLineToArgvW) splits back into arguments. The quoting here follows
// that splitting rule, so every argument arrives whole and alone: spaces,
// tabs, newlines, empty arguments, quotes and runs of backslashes cannot
// add, drop or merge an argument. Pure text work, the same on every platform;
// the Windows process start converts the result to UTF-16.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "patch/src/error.hpp"

namespace quellan {

// The command line that splits into `program` followed by `args`, UTF-8 kept
// as it is. The program name is always quoted and taken verbatim by the
// splitter (no backslash rule applies to it), so it may not hold a quote.
// Fails, before anything is started, when the program holds a quote or any
// text holds a NUL character (neither can be passed on).
[[nodiscard]] Result<std::string> windows_command_line(std::string_view program,
                                                       std::span<const std::string> args);

// One argument as the splitter's backslash and quote rules read it back.
[[nodiscard]] std::string quote_windows_argument(std::string_view arg);

}  // namespace quellan
