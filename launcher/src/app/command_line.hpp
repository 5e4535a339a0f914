// The launcher's command line: the site URL, or --version.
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

// Whether `args` (the program path first) ask only for the version line: an
// argument after the program path is exactly "--version", and is not the
// value of a "--site" before it.
[[nodiscard]] bool version_asked(std::span<const std::string> args);

}  // namespace quellan
