// Site URLs built from the build's default site, for tests of what makes a
// site the default one.
#pragma once

#include <string>

namespace quellan::testing {

// DEFAULT_SITE as text.
[[nodiscard]] std::string default_site();

// The default site's host: what follows its "://".
[[nodiscard]] std::string default_host();

// The default site URL with the first lower-case letter of its host in upper
// case: a different site, byte for byte.
[[nodiscard]] std::string default_site_in_other_case();

}  // namespace quellan::testing
