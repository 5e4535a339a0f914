// A display for tests that open real windows in-process: on Linux a private
// Xvfb server (test_display_posix.cpp); on Windows the desktop the test runs
// on, which under Wine is the X display Wine was given (test_display_windows.cpp).
#pragma once

#include <memory>
#include <string>

namespace quellan::testing {

class TestDisplay {
 public:
  // A display to open windows on, held until the object goes; nullptr, with
  // the reason in `why`, when there is none (the test then skips).
  static std::unique_ptr<TestDisplay> open(std::string& why);

  TestDisplay() = default;
  TestDisplay(const TestDisplay&) = delete;
  TestDisplay& operator=(const TestDisplay&) = delete;
  virtual ~TestDisplay() = default;
};

}  // namespace quellan::testing
