/*
 * Picks the site and detects a version request by scanning the argument list for exact matches.
 */
#include "app/command_line.hpp"

#include <algorithm>
#include <cstddef>

namespace quellan {

Site site_from_args(std::span<const std::string> args) {
  const auto option = std::find(args.begin(), args.end(), "--site");
  if (option == args.end() || option + 1 == args.end()) return Site::default_site();
  return Site::from_text(*(option + 1));
}

bool version_asked(std::span<const std::string> args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--version") return true;
    // So "--site --version" gives false, while "--version --site" gives true.
    if (args[i] == "--site") ++i;  // its value is a site, whatever it says
  }
  return false;
}

}  // namespace quellan
