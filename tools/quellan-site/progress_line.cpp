#include "progress_line.hpp"

#include <cstdio>

#include "tool_console.hpp"

namespace quellan::site {

namespace {

constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);

}  // namespace

ProgressLine::ProgressLine() : enabled_(tools::stderr_is_terminal()) {}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::show(const std::string& text) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (shown_ && now - last_ < REDRAW_INTERVAL) return;
  last_ = now;
  shown_ = true;
  // Carriage return, the text, then erase whatever a longer earlier text left.
  std::fprintf(stderr, "\r%s\033[K", text.c_str());
  std::fflush(stderr);
}

void ProgressLine::clear() {
  if (!shown_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace quellan::site
