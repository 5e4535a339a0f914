// One direction of a simulated network path, shared by every connection that
// crosses it: a bottleneck of a fixed rate followed by a fixed propagation
// delay. Bytes leave one after another at the rate (so connections share it)
// and arrive one-way-delay later, however many are in flight: the delay is
// latency, not a pause between sends.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace linksim {

using Clock = std::chrono::steady_clock;

class Link {
 public:
  // bits_per_second 0: no rate limit, only the delay. A sender waits while
  // more than backlog_limit worth of bytes are waiting to leave, as a
  // router's queue of that length pushes back on the senders.
  Link(std::uint64_t bits_per_second, Clock::duration one_way_delay, Clock::duration backlog_limit);

  // Puts bytes on the link now (after waiting for room in its queue) and
  // returns when they reach the far end. 0 bytes stands for a FIN or a RST:
  // it arrives after the bytes sent before it.
  Clock::time_point send(std::uint64_t bytes);

  [[nodiscard]] std::uint64_t bits_per_second() const { return bits_per_second_; }

 private:
  [[nodiscard]] Clock::duration transmit_time(std::uint64_t bytes) const;

  const std::uint64_t bits_per_second_;
  const Clock::duration one_way_delay_;
  const Clock::duration backlog_limit_;
  std::mutex mutex_;
  Clock::time_point busy_until_;  // when the last byte queued leaves
};

}  // namespace linksim
