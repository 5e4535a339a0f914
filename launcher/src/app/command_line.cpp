#include "app/command_line.hpp"

#include <algorithm>

#include "quellan/build_settings.hpp"

namespace quellan {

std::string site_from_args(std::span<const std::string> args) {
  const auto option = std::find(args.begin(), args.end(), "--site");
  if (option == args.end() || option + 1 == args.end()) return std::string(DEFAULT_SITE);
  std::string site = *(option + 1);
  const auto kept = site.find_last_not_of('/');
  site.erase(kept == std::string::npos ? 0 : kept + 1);
  return site;
}

}  // namespace quellan
