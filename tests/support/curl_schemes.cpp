/*
 * Looks a scheme up, by exact comparison, in the null-terminated protocol list that libcurl
 * reports.
 */
#include "curl_schemes.hpp"

#include <curl/curl.h>

namespace quellan::test {

bool curl_supports_scheme(std::string_view scheme) {
  for (const char* const* known = curl_version_info(CURLVERSION_NOW)->protocols; *known != nullptr; ++known) {
    if (scheme == *known) return true;
  }
  return false;
}

}  // namespace quellan::test
