// The line --version prints for the programs that update the game from a
// site (quellan-launcher, quellan-update). A build that takes its default
// site's manifests unsigned says so there, so it is never taken for a
// release.
#pragma once

#include <string>
#include <string_view>

#include "install/release_trust.hpp"

namespace quellan {

// What the version line of a build without release keys ends with.
inline constexpr std::string_view UNSIGNED_BUILD_NOTE =
    "(unsigned developer build: takes the default site's manifests unsigned)";

// "PROGRAM VERSION", then a space and UNSIGNED_BUILD_NOTE when
// `default_site_trust` (what the build demands of its default site) requires
// no signature. Never fails.
[[nodiscard]] std::string version_line(std::string_view program, std::string_view version,
                                       const ReleaseTrust& default_site_trust);

// version_line for this build: its VERSION, and release_trust of its default
// site. A build whose keys do not parse (the configure refuses them) takes
// nothing from its default site, so it is not called unsigned.
[[nodiscard]] std::string build_version_line(std::string_view program);

}  // namespace quellan
