/*
 * Turns reported byte counts into one status text, drawn as a bar or written as lines. The first
 * report starts the clock, so the rate is an average since then. One mutex covers both state and
 * writing, so concurrent reports cannot mix their output.
 */
#include "progress_display.hpp"

#include <algorithm>

namespace quellan::update_tool {

namespace {
constexpr int BAR_WIDTH = 30;
constexpr std::uint64_t MB = 1000000;
}  // namespace

std::string ProgressDisplay::describe(std::uint64_t done, std::uint64_t total, double seconds) {
  std::string text = std::to_string(done / MB) + " of " + std::to_string(total / MB) + " MB";
  // The first report has zero seconds, which must not divide. At 40 of 100 MB after 10 s, the rate
  // is 4.0 MB/s and 0:15 is left.
  if (seconds > 0.5 && done > 0) {
    const double rate = static_cast<double>(done) / seconds;  // bytes per second
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "  %.1f MB/s", rate / static_cast<double>(MB));
    text += buffer;
    if (total > done) {
      const auto left = static_cast<std::uint64_t>(static_cast<double>(total - done) / rate);
      std::snprintf(buffer, sizeof buffer, "  %llu:%02llu left",
                    static_cast<unsigned long long>(left / 60), static_cast<unsigned long long>(left % 60));
      text += buffer;
    }
  }
  return text;
}

void ProgressDisplay::report(std::uint64_t done, std::uint64_t total) {
  std::lock_guard lock(mutex_);
  downloaded_ = std::max(downloaded_, done);  // reports arrive out of order
  const Clock::time_point now = Clock::now();
  if (!started_) {
    started_ = true;
    start_ = now;
  }
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const std::string text = describe(done, total, seconds);
  if (terminal_) {
    // Capping at 1.0 keeps the fill within the 30 marks and the padding non-negative; a zero total
    // counts as complete.
    const double fraction = total == 0 ? 1.0 : std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    const int filled = static_cast<int>(fraction * BAR_WIDTH);
    std::fprintf(out_, "\r[%.*s%*s] %3d%%  %s\033[K", filled, "##############################",
                 BAR_WIDTH - filled, "", static_cast<int>(fraction * 100), text.c_str());
    drew_bar_ = true;
  } else if (done == 0 || done >= total || now - last_line_ >= std::chrono::seconds(1)) {
    // Reports at zero or at the total skip the one-second wait.
    std::fprintf(out_, "downloading %s\n", text.c_str());
    last_line_ = now;
  }
  std::fflush(out_);
}

void ProgressDisplay::finish() {
  std::lock_guard lock(mutex_);
  if (drew_bar_) std::fputc('\n', out_);
  // A repeated call then adds no second newline.
  drew_bar_ = false;
}

std::uint64_t ProgressDisplay::downloaded() {
  std::lock_guard lock(mutex_);
  return downloaded_;
}

}  // namespace quellan::update_tool
