// The limits every HTTP request is held to, besides the response body limit
// of the site format (RESPONSE_BODY_LIMIT). Shared by the client and the
// transfer rules it applies.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quellan {

// Longest response head (status line, header lines and the blank line).
inline constexpr std::size_t RESPONSE_HEAD_LIMIT = 65'536;
inline constexpr long MAX_REDIRECTS = 10;
// A request also fails when, over a whole stall time-out, bytes arrive slower
// than this on average (bytes a second): a server that trickles a byte now
// and then would otherwise hold a download thread for days.
inline constexpr std::uint64_t MIN_TRANSFER_RATE = 256;

}  // namespace quellan
