// ByteBudget: a bound on the bytes several threads hold at once. A thread
// takes its share before it allocates and gives it back when the bytes are
// gone; a thread whose share does not fit waits until enough is given back.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quellan {

class ByteBudget {
 public:
  explicit ByteBudget(std::uint64_t limit) : limit_(limit) {}

  // Waits until `bytes` fit beside what others hold, then holds them. A share
  // larger than the whole budget is taken once nothing else is held, so it
  // never waits forever.
  void take(std::uint64_t bytes);
  void give_back(std::uint64_t bytes);

 private:
  const std::uint64_t limit_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::uint64_t held_ = 0;
};

// A share of a ByteBudget, given back when it goes out of scope.
class BudgetShare {
 public:
  BudgetShare(ByteBudget& budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) { budget_.take(bytes_); }
  ~BudgetShare() { budget_.give_back(bytes_); }
  BudgetShare(const BudgetShare&) = delete;
  BudgetShare& operator=(const BudgetShare&) = delete;

 private:
  ByteBudget& budget_;
  std::uint64_t bytes_;
};

}  // namespace quellan
