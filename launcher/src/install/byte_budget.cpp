/*
 * Blocks threads on a condition variable until their bytes fit the budget.
 */
#include "install/byte_budget.hpp"

#include <algorithm>

namespace quellan {

void ByteBudget::take(std::uint64_t bytes) {
  std::unique_lock lock(mutex_);
  // With limit 32 and an oversized 40 held, min makes the room 0 instead of wrapping.
  returned_.wait(lock, [&] { return held_ == 0 || bytes <= limit_ - std::min(held_, limit_); });
  held_ += bytes;
}

void ByteBudget::give_back(std::uint64_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    held_ -= bytes;
  }
  returned_.notify_all();
}

}  // namespace quellan
