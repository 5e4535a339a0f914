// A ProgressSink for tests that keeps every call, safe for the concurrent
// calls of the download threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "install/progress.hpp"

namespace quellan::testing {

using ProgressCall = std::pair<std::uint64_t, std::uint64_t>;  // (done, total)

class ProgressLog {
 public:
  // A sink that records into this log; the log must outlive its use.
  [[nodiscard]] ProgressSink sink() {
    return [this](std::uint64_t done, std::uint64_t total) {
      const std::lock_guard lock(mutex_);
      calls_.emplace_back(done, total);
    };
  }
  void clear() {
    const std::lock_guard lock(mutex_);
    calls_.clear();
  }
  [[nodiscard]] std::vector<ProgressCall> calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ProgressCall> calls_;
};

}  // namespace quellan::testing
