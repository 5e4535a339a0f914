#include <windows.h>

#include <cstdlib>

#include "test_display.hpp"

namespace quellan::testing {
namespace {

// Wine's ntdll exports this; Windows' does not.
bool under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

std::unique_ptr<TestDisplay> TestDisplay::open(std::string& why) {
  // Wine draws windows and makes OpenGL contexts through an X server only;
  // without one, window creation fails. Windows always has a desktop.
  if (under_wine() && std::getenv("DISPLAY") == nullptr) {
    why = "Wine has no X display (DISPLAY is not set), so no window can be opened; run the tests under Xvfb";
    return nullptr;
  }
  return std::make_unique<TestDisplay>();
}

}  // namespace quellan::testing
