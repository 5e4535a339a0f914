/*
 * Models the line as arithmetic on one time, busy_until_, which all senders share under the mutex;
 * no bytes are held here.
 */
#include "link.hpp"

#include <algorithm>
#include <thread>

namespace linksim {

Link::Link(std::uint64_t bits_per_second, Clock::duration one_way_delay, Clock::duration backlog_limit)
    : bits_per_second_(bits_per_second), one_way_delay_(one_way_delay), backlog_limit_(backlog_limit) {}

Clock::duration Link::transmit_time(std::uint64_t bytes) const {
  if (bits_per_second_ == 0) {
    return Clock::duration::zero();
  }
  // At 10 Mbit/s, 1500 bytes take 1500 * 8e9 / 10,000,000 = 1,200,000 ns, or 1.2 ms.
  const auto nanoseconds = static_cast<std::int64_t>(static_cast<double>(bytes) * 8e9 /
                                                      static_cast<double>(bits_per_second_));
  return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanoseconds));
}

Clock::time_point Link::send(std::uint64_t bytes) {
  std::unique_lock lock(mutex_);
  // The lock is dropped for the sleep, and another sender may take the room meanwhile, so the test
  // is repeated.
  while (busy_until_ > Clock::now() + backlog_limit_) {
    const Clock::time_point room_at = busy_until_ - backlog_limit_;
    lock.unlock();
    std::this_thread::sleep_until(room_at);
    lock.lock();
  }
  const Clock::time_point leaves = std::max(Clock::now(), busy_until_) + transmit_time(bytes);
  busy_until_ = leaves;
  return leaves + one_way_delay_;
}

}  // namespace linksim
