// The limits every HTTP request is held to, besides the response body limit
// of the site format (RESPONSE_BODY_LIMIT). Shared by the client and the
// transfer rules it applies.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace quellan {

// Longest response head (status line, header lines and the blank line).
inline constexpr std::size_t RESPONSE_HEAD_LIMIT = 65'536;
inline constexpr long MAX_REDIRECTS = 10;
// Name resolution, TCP connect, proxy and TLS handshakes together.
inline constexpr std::chrono::seconds CONNECT_TIMEOUT{15};
// A request fails when nothing arrives for this long: a server or NAT that
// stops answering mid-body must not hold a run. Short enough that a stall and
// its one retry end a run within half a minute (see fetch_retry).
inline constexpr std::chrono::seconds STALL_TIMEOUT{12};
// A request also fails when, over a whole stall time-out, bytes arrive slower
// than this on average (bytes a second): a server that trickles a byte now
// and then would otherwise hold a download thread for days. Low enough that
// a 64 kbit/s link shared by every request in flight (8,000 bytes a second
// among 16 of them) stays well clear of it.
inline constexpr std::uint64_t MIN_TRANSFER_RATE = 64;
// Connections kept open for reuse: one for every request a run has in
// flight, with room to spare, so no request pays for a new handshake.
inline constexpr long KEPT_CONNECTIONS = 24;

}  // namespace quellan
