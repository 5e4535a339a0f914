// Whether the curl this program is linked with was built with a protocol:
// the Windows build's curl has HTTP and HTTPS only, so it does not even
// parse other schemes' URLs.
#pragma once

#include <string_view>

namespace quellan::test {

[[nodiscard]] bool curl_supports_scheme(std::string_view scheme);

}  // namespace quellan::test
