// The rules one request's transfer is held to, applied as its data arrives:
// the response head limit and the status decision at the end of each head,
// the body limit, and the stall and transfer-rate checks. Plain values only:
// the client feeds it what curl's callbacks receive, with the time they
// arrived, and stops the transfer when a step returns false.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/http_limits.hpp"

namespace quellan {

// Why the transfer was stopped by one of its own rules.
enum class TransferStop { None, HeadTooLarge, FailureStatus, BodyTooLarge, Stalled, TooSlow };

// The fewest bytes a window of `stall_timeout` must bring (MIN_TRANSFER_RATE).
[[nodiscard]] std::int64_t min_window_bytes(std::chrono::milliseconds stall_timeout);

struct Transfer {
  using Clock = std::chrono::steady_clock;

  Transfer(std::chrono::milliseconds stall, Clock::time_point start)
      : stall_timeout(stall), last_activity(start) {}

  // One line of a response head, line end included. Returns false when the
  // transfer must stop: the head grew past RESPONSE_HEAD_LIMIT, or it ended
  // with a final status from 400 to 599.
  [[nodiscard]] bool take_header_line(std::string_view line, Clock::time_point now);

  // The next piece of the decoded body; `announced_length` is the length the
  // response announced, if any, so the body is reserved whole at its first
  // piece. Returns false, keeping none of the piece, when it would take the
  // body past RESPONSE_BODY_LIMIT.
  [[nodiscard]] bool take_body(std::string_view piece, std::optional<std::int64_t> announced_length,
                               Clock::time_point now);

  // Called about once a second while the transfer runs, with curl's count of
  // body bytes of the current response. Returns false when nothing arrived
  // for a whole stall time-out (Stalled), or when bytes do arrive but fewer
  // than min_window_bytes() over a window of one stall time-out (TooSlow).
  [[nodiscard]] bool check_progress(std::int64_t downloaded, Clock::time_point now);

  std::chrono::milliseconds stall_timeout;
  Clock::time_point last_activity;
  std::int64_t bytes_received = 0;
  // The transfer-rate check: head and body bytes seen so far (curl counts a
  // body again from 0 after each redirect, `last_downloaded` is its last
  // count), and where the current window of one stall time-out began (the
  // first window at the first byte, so a slow connection or a slow first
  // answer is judged by the plain stall).
  std::int64_t head_received = 0;
  std::int64_t body_received = 0;
  std::int64_t last_downloaded = 0;
  std::optional<Clock::time_point> window_start;
  std::int64_t window_start_bytes = 0;

  // The response head being read (a redirect starts a new one).
  std::size_t head_bytes = 0;
  long status = 0;
  bool has_location = false;
  std::string content_encoding;
  // The head's Retry-After, when it gives a number of seconds (a date is
  // left to the caller's own back-off).
  std::optional<std::int64_t> retry_after_seconds;

  bool redirected = false;     // a redirect was followed
  bool head_accepted = false;  // the final head arrived with a status we accept
  TransferStop stop = TransferStop::None;

  std::vector<std::uint8_t> body;  // an HttpBody
};

}  // namespace quellan
