// The launcher's one command-line input: the site URL.
#pragma once

#include <span>
#include <string>

#include "patch/src/site.hpp"

namespace quellan {

// The site chosen by `args`, the whole argument list with the program path
// first. The first argument that is exactly "--site" decides: the argument
// after it is the site (Site::from_text: it is not checked further, and a
// value of only slashes gives ""). Without "--site", or with "--site" as the
// last argument, the site is the default site. "--site=x" is not the option.
// Never fails.
[[nodiscard]] Site site_from_args(std::span<const std::string> args);

}  // namespace quellan
