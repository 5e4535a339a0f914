// The digests push needs of the bytes it uploads: SHA-256, which a SigV4
// request states in x-amz-content-sha256 (the store refuses a body that does
// not match it), and MD5, which a store reports as the ETag of an object
// uploaded in one piece (how push tells an unchanged object).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quellan::site {

// Lower-case hex digests.
[[nodiscard]] std::string sha256_hex(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string md5_hex(std::span<const std::uint8_t> bytes);

}  // namespace quellan::site
