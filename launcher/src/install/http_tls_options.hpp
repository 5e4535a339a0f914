// The TLS options (CURLOPT_SSL_OPTIONS) of every request, which differ by
// TLS back end: OpenSSL on POSIX systems, Schannel on Windows.
#pragma once

namespace quellan {

// POSIX (OpenSSL): none; curl checks no revocation there.
// Windows (Schannel): CURLSSLOPT_REVOKE_BEST_EFFORT. Schannel checks the
// revocation of every certificate of the chain by default and fails when a
// list cannot be fetched or a certificate names none (as a test's own root
// does); best effort still refuses a certificate known to be revoked.
// Schannel verifies against CURLOPT_CAINFO_BLOB alone (a chain engine whose
// exclusive roots are the blob's), never the system store.
[[nodiscard]] long tls_options();

}  // namespace quellan
