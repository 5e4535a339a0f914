// What `quellan-site COMMAND --help` says below the usage line: what the
// command does and each of its options, one table for every command.
#pragma once

#include <string_view>

namespace quellan::site {

// The description of the command named `name`: lines ending in "\n", or ""
// for a command the table does not know.
[[nodiscard]] std::string_view command_help(std::string_view name);

}  // namespace quellan::site
