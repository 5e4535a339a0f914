/*
 * Counts the failed tries of one fetch and answers each with a wait or a stop; backoff_delay()
 * gives the wait when the server named none.
 */
#include "install/fetch_retry.hpp"

#include <algorithm>

namespace quellan {

std::chrono::milliseconds backoff_delay(const RetryTiming& policy, unsigned attempt,
                                        std::uint32_t random) {
  auto delay = policy.first_delay;
  // Stopping at max_delay keeps a large attempt from overflowing the doubling. With the defaults,
  // attempt 3 gives 500, 1000, 2000 ms, and the jitter below leaves 1000 to 2000 ms.
  for (unsigned n = 1; n < attempt && delay < policy.max_delay; ++n) delay *= 2;
  delay = std::min(delay, policy.max_delay);
  // Between half the delay and all of it.
  const auto half = delay.count() / 2;
  const auto jitter = half > 0 ? static_cast<std::int64_t>(random % static_cast<std::uint64_t>(half + 1)) : 0;
  return std::chrono::milliseconds(delay.count() - jitter);
}

std::optional<std::chrono::milliseconds> RetryCounter::after_failure(const FailedAttempt& failed,
                                                                     std::uint32_t random) {
  ++attempts_;
  if (failed.transience == Transience::Permanent) return std::nullopt;
  // A time-out counts against both limits: with the defaults the second one ends the fetch, even
  // on the second try.
  if (failed.transience == Transience::TimedOut && ++timed_out_ >= policy_.max_timed_out_attempts) {
    return std::nullopt;
  }
  if (attempts_ >= policy_.max_attempts) return std::nullopt;
  if (failed.retry_after) {
    return std::min<std::chrono::milliseconds>(*failed.retry_after, policy_.max_retry_after);
  }
  return backoff_delay(policy_, attempts_, random);
}

}  // namespace quellan
