/*
 * Joins a program's name and version with spaces and lets the default site's release trust decide
 * whether the unsigned note follows.
 */
#include "install/version_line.hpp"

#include "patch/src/site.hpp"
#include "quellan/build_settings.hpp"

namespace quellan {

std::string version_line(std::string_view program, std::string_view version,
                         const ReleaseTrust& default_site_trust) {
  std::string line(program);
  line += ' ';
  line += version;
  if (!default_site_trust.required()) {
    line += ' ';
    line += UNSIGNED_BUILD_NOTE;
  }
  return line;
}

std::string build_version_line(std::string_view program) {
  const auto trust = release_trust(Site::default_site());
  // Without a trust there is nothing to ask required(), so the line ends after the version.
  if (!trust) return std::string(program) + " " + std::string(VERSION);
  return version_line(program, VERSION, *trust);
}

}  // namespace quellan
