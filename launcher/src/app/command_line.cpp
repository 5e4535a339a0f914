#include "app/command_line.hpp"

#include <algorithm>

namespace quellan {

Site site_from_args(std::span<const std::string> args) {
  const auto option = std::find(args.begin(), args.end(), "--site");
  if (option == args.end() || option + 1 == args.end()) return Site::default_site();
  return Site::from_text(*(option + 1));
}

}  // namespace quellan
