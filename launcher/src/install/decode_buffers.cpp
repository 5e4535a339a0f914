/*
 * Lends decode buffers from an idle list under one mutex: lend() blocks until one is idle, and a
 * Lease's destructor hands it back through give_back(), which wakes one waiter.
 */
#include "install/decode_buffers.hpp"

#include <utility>

namespace quellan {

DecodeBuffers::DecodeBuffers(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) idle_.push_back(std::make_unique<DecodeBuffer>());
}

DecodeBuffers::Lease DecodeBuffers::lend() {
  std::unique_lock lock(mutex_);
  // The predicate is tested again after a wake-up, so a spurious one can't reach back() on an
  // empty list.
  returned_.wait(lock, [&] { return !idle_.empty(); });
  auto buffer = std::move(idle_.back());
  idle_.pop_back();
  return Lease(*this, std::move(buffer));
}

void DecodeBuffers::give_back(std::unique_ptr<DecodeBuffer> buffer) {
  {
    const std::lock_guard lock(mutex_);
    idle_.push_back(std::move(buffer));
  }
  returned_.notify_one();
}

}  // namespace quellan
