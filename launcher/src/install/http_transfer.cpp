#include "install/http_transfer.hpp"

#include <algorithm>
#include <cctype>

#include "patch/src/remote_layout.hpp"

namespace quellan {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

long parse_status(std::string_view status_line) {
  // "HTTP/1.1 404 Not Found"
  const auto space = status_line.find(' ');
  if (space == std::string_view::npos || status_line.size() < space + 4) return 0;
  long status = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    const char digit = status_line[i];
    if (digit < '0' || digit > '9') return 0;
    status = status * 10 + (digit - '0');
  }
  return status;
}

// Retry-After's delay-seconds form: digits only; absurd values are clamped
// rather than overflowing.
std::optional<std::int64_t> parse_seconds(std::string_view value) {
  if (value.empty()) return std::nullopt;
  std::int64_t seconds = 0;
  for (const char digit : value) {
    if (digit < '0' || digit > '9') return std::nullopt;
    seconds = std::min<std::int64_t>(seconds * 10 + (digit - '0'), 1'000'000'000);
  }
  return seconds;
}

// At the blank line that ends a response head. Returns false when the
// transfer must stop here.
bool end_head(Transfer& transfer) {
  const long status = transfer.status;
  if (status >= 100 && status < 200) return true;  // interim answer; the real one follows
  if (status >= 300 && status < 400 && transfer.has_location) {
    transfer.redirected = true;  // curl follows it (or fails with too many redirects)
    return true;
  }
  if (status >= 400 && status <= 599) {
    transfer.stop = TransferStop::FailureStatus;
    return false;
  }
  transfer.head_accepted = true;
  return true;
}

}  // namespace

std::int64_t min_window_bytes(std::chrono::milliseconds stall_timeout) {
  return static_cast<std::int64_t>(MIN_TRANSFER_RATE) * stall_timeout.count() / 1000;
}

bool Transfer::take_header_line(std::string_view line, Clock::time_point now) {
  last_activity = now;
  head_received += static_cast<std::int64_t>(line.size());

  if (line.starts_with("HTTP/")) {
    head_bytes = 0;
    status = parse_status(line);
    has_location = false;
    content_encoding.clear();
    retry_after_seconds.reset();
  }
  // Trailers after an accepted head count on top of it, so no response can
  // stream header lines forever.
  head_bytes += line.size();
  if (head_bytes > RESPONSE_HEAD_LIMIT) {
    stop = TransferStop::HeadTooLarge;
    return false;
  }
  if (head_accepted) return true;

  if (line == "\r\n" || line == "\n") return end_head(*this);
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return true;
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = trim(line.substr(colon + 1));
  if (equals_ignoring_case(name, "location")) has_location = !value.empty();
  if (equals_ignoring_case(name, "content-encoding")) content_encoding = value;
  if (equals_ignoring_case(name, "retry-after")) retry_after_seconds = parse_seconds(value);
  return true;
}

bool Transfer::take_body(std::string_view piece, std::optional<std::int64_t> announced_length,
                         Clock::time_point now) {
  last_activity = now;
  // A piece that would take the body past the limit is refused whole, so the
  // excess is never held.
  if (piece.size() > RESPONSE_BODY_LIMIT - body.size()) {
    stop = TransferStop::BodyTooLarge;
    return false;
  }
  // Room for the whole body at once when its length is announced (and within
  // the limit), instead of growing the buffer step by step.
  if (body.empty() && announced_length && *announced_length > 0) {
    body.reserve(std::min(static_cast<std::size_t>(*announced_length), RESPONSE_BODY_LIMIT));
  }
  body.insert(body.end(), piece.begin(), piece.end());
  return true;
}

bool Transfer::check_progress(std::int64_t downloaded, Clock::time_point now) {
  body_received += downloaded >= last_downloaded ? downloaded - last_downloaded : downloaded;
  last_downloaded = downloaded;
  const std::int64_t received = head_received + body_received;
  if (received != bytes_received) {
    bytes_received = received;
    last_activity = now;
    // Bytes that do arrive, but only a trickle of them over a whole window,
    // stall the transfer just the same. (Judged as bytes arrive: a server
    // that goes silent is the plain stall below.)
    if (!window_start || now - *window_start >= stall_timeout) {
      if (window_start && received - window_start_bytes < min_window_bytes(stall_timeout)) {
        stop = TransferStop::TooSlow;
        return false;
      }
      window_start = now;
      window_start_bytes = received;
    }
    return true;
  }
  if (now - last_activity >= stall_timeout) {
    stop = TransferStop::Stalled;
    return false;
  }
  return true;
}

}  // namespace quellan
