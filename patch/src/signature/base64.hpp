// Base64 (RFC 4648, standard alphabet, with "=" padding) for the short binary
// values a signature file and a public key carry as text.
// Pure functions, callable from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quellan {

[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);

// The bytes `text` encodes, or nothing when it is not exactly what
// base64_encode writes: a length that is a multiple of 4, only alphabet
// characters, padding only at the end, and no set bits in the padding, so
// every value has one text only.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace quellan
