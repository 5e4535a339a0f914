// Download progress on standard error: a redrawn bar on a terminal, plain
// lines (at most one a second) otherwise. Safe for concurrent reports.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace quellan::update_tool {

class ProgressDisplay {
 public:
  explicit ProgressDisplay(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

  // One report of bytes done of total; reports may arrive from several threads.
  void report(std::uint64_t done, std::uint64_t total);
  // Ends the bar's line, if one was drawn.
  void finish();
  // The most bytes any report counted as done (0 when nothing was downloaded).
  std::uint64_t downloaded();

  // "12 of 100 MB  3.4 MB/s  0:27 left" (rate and time only once known).
  static std::string describe(std::uint64_t done, std::uint64_t total, double seconds);

 private:
  using Clock = std::chrono::steady_clock;
  std::mutex mutex_;
  std::FILE* out_;
  bool terminal_;
  bool started_ = false;
  bool drew_bar_ = false;
  std::uint64_t downloaded_ = 0;
  Clock::time_point start_{};
  Clock::time_point last_line_{};
};

}  // namespace quellan::update_tool
