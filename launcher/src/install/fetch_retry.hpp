// When a failed fetch is asked again, and after how long. Plain rules: the
// Fetcher applies them around each request, so the manifest, its signature
// and every chunk get the same patience.
//
// Only failures that may pass are retried (see Transience): a broken
// connection and a busy server up to MAX_ATTEMPTS tries in all, a time-out
// once. Between tries the fetch waits with exponential back-off and jitter,
// or as long as the server's Retry-After asks, up to a cap. When the tries
// run out, the last failure is the fetch's, unchanged.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "install/http_limits.hpp"
#include "install/http_transience.hpp"

namespace quellan {

struct RetryTiming {
  // Tries of one fetch in all, the first included.
  unsigned max_attempts = 4;
  // Of which at most this many may end in a time-out: each costs a whole
  // stall time-out, and a server that stopped answering must fail the run
  // soon (STALL_TIMEOUT).
  unsigned max_timed_out_attempts = 2;
  // The back-off before try n+1 (n from 1) is about first_delay * 2^(n-1),
  // jittered down by up to half so many threads retrying together spread out.
  std::chrono::milliseconds first_delay{500};
  std::chrono::milliseconds max_delay{8'000};
  // The longest Retry-After honoured; a longer one waits this long.
  std::chrono::milliseconds max_retry_after{20'000};
};

struct RetryPolicy : RetryTiming {
  // How the wait is done; tests record it instead of sleeping.
  std::function<void(std::chrono::milliseconds)> sleep;
};

// What one failed try leaves for the next decision.
struct FailedAttempt {
  Transience transience = Transience::Permanent;
  std::optional<std::chrono::seconds> retry_after;
};

// Counts the tries of one fetch and decides on the next.
class RetryCounter {
 public:
  explicit RetryCounter(const RetryPolicy& policy) : policy_(policy) {}

  // Records a failed try. Returns how long to wait before the next, or
  // nothing when the failure is to be reported now.
  [[nodiscard]] std::optional<std::chrono::milliseconds> after_failure(const FailedAttempt& failed,
                                                                       std::uint32_t random);

 private:
  const RetryPolicy& policy_;
  unsigned attempts_ = 0;
  unsigned timed_out_ = 0;
};

// The back-off before try `attempt` + 1, for a random draw `random`.
[[nodiscard]] std::chrono::milliseconds backoff_delay(const RetryTiming& policy, unsigned attempt,
                                                      std::uint32_t random);

// The worst time a fetch spends on a server that sends the head and then
// nothing: every try allowed to time out, each noticed within a second of
// STALL_TIMEOUT, and the back-offs between them.
[[nodiscard]] constexpr std::chrono::milliseconds worst_stall_failure(const RetryTiming& policy) {
  const auto tries = policy.max_timed_out_attempts;
  std::chrono::milliseconds waits{0};
  auto delay = policy.first_delay;
  for (unsigned n = 1; n < tries; ++n, delay *= 2) waits += std::min(delay, policy.max_delay);
  return tries * (std::chrono::milliseconds(STALL_TIMEOUT) + std::chrono::seconds(1)) + waits;
}

static_assert(worst_stall_failure(RetryTiming{}) < std::chrono::seconds(30),
              "a server that stops sending must fail the run within half a minute");

}  // namespace quellan
