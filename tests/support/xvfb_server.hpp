// A private Xvfb display for tests that open real windows in-process.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>

namespace quellan::testing {

class XvfbServer {
 public:
  // Starts Xvfb on a free display and points DISPLAY at it. Returns nullptr,
  // with the reason in `why`, when Xvfb cannot start at all.
  static std::unique_ptr<XvfbServer> start(std::string& why);

  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer();  // stops the server it started

  [[nodiscard]] const std::string& display() const { return display_; }

 private:
  XvfbServer(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
  pid_t pid_;
  std::string display_;
};

}  // namespace quellan::testing
