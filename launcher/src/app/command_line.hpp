// The launcher's one command-line input: the site URL.
#pragma once

#include <span>
#include <string>

namespace quellan {

// The site URL chosen by `args`, the whole argument list with the program path
// first. The first argument that is exactly "--site" decides: the argument
// after it, with every trailing "/" removed, is the site (it is not checked
// further; a value of only slashes gives ""). Without "--site", or with
// "--site" as the last argument, the site is DEFAULT_SITE. "--site=x" is not
// the option. Never fails.
[[nodiscard]] std::string site_from_args(std::span<const std::string> args);

}  // namespace quellan
