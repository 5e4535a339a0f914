/*
 * Sets no TLS option bits, which leaves curl's defaults in force.
 */
#include "install/http_tls_options.hpp"

namespace quellan {

long tls_options() { return 0; }

}  // namespace quellan
