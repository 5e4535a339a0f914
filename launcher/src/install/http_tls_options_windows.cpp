/*
 * Supplies the revocation flag as the long curl's variadic option call reads.
 */
#include <curl/curl.h>

#include "install/http_tls_options.hpp"

namespace quellan {

long tls_options() { return static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT); }

}  // namespace quellan
