// A one-line progress display on standard error, redrawn in place, for a
// person watching a terminal. When standard error is not a terminal (a log,
// a pipe, a test) it shows nothing, so captured output stays clean.
#pragma once

#include <chrono>
#include <string>

namespace quellan::site {

class ProgressLine {
 public:
  ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  // Clears the line if it is still shown.
  ~ProgressLine();

  // Whether anything is shown at all; callers can skip building texts.
  [[nodiscard]] bool enabled() const { return enabled_; }

  // Replaces the line with `text`, at most ten times a second; later calls
  // within that time are dropped.
  void show(const std::string& text);

  // Removes the line, so that what follows starts on a clean line.
  void clear();

 private:
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace quellan::site
