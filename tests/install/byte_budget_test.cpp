// ByteBudget: threads that take shares never hold more than the budget
// together, and a share larger than the budget still gets its turn.
// Also run under ThreadSanitizer.
#include "install/byte_budget.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace quellan {
namespace {

TEST(ByteBudget, ThreadsNeverHoldMoreThanTheBudgetTogether) {
  constexpr std::uint64_t LIMIT = 10;
  ByteBudget budget(LIMIT);
  std::atomic<std::uint64_t> held{0};
  std::atomic<std::uint64_t> most{0};
  {
    std::vector<std::jthread> threads;
    for (std::uint64_t thread = 0; thread < 8; ++thread) {
      threads.emplace_back([&, share = 1 + thread % 4] {
        for (int round = 0; round < 200; ++round) {
          const BudgetShare taken(budget, share);
          const std::uint64_t now = held.fetch_add(share) + share;
          std::uint64_t seen = most.load();
          while (now > seen && !most.compare_exchange_weak(seen, now)) {
          }
          held.fetch_sub(share);
        }
      });
    }
  }
  EXPECT_LE(most.load(), LIMIT);
}

TEST(ByteBudget, AShareLargerThanTheBudgetIsTakenAlone) {
  ByteBudget budget(10);
  std::atomic<bool> large_taken{false};
  std::jthread small_holder;
  {
    const BudgetShare small(budget, 3);
    small_holder = std::jthread([&] {
      const BudgetShare large(budget, 25);  // waits for the small share to go
      large_taken = true;
    });
  }
  small_holder.join();
  EXPECT_TRUE(large_taken.load());
}

}  // namespace
}  // namespace quellan
