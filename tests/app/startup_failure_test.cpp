// The line a failed window start writes to standard error, which Windows
// also shows in a message box (that box needs a desktop, so only its text is
// tested here).
#include "app/startup_failure.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quellan {
namespace {

TEST(StartupFailureText, IsTheRenderedErrorOnOneLine) {
  const struct {
    const char* name;
    EngineError error;
    std::string text;
  } rows[] = {
      {"a message alone", EngineError::wrap("the built-in font cannot be read"),
       "Error: the built-in font cannot be read\n"},
      {"a context and its cause",
       EngineError::wrap("WGL: The driver does not appear to support OpenGL").with_context("could not create the window"),
       "Error: could not create the window: WGL: The driver does not appear to support OpenGL\n"},
      {"text beyond ASCII", EngineError::wrap("Fenster \xc3\xa4 \xe6\x97\xa5"),
       "Error: Fenster \xc3\xa4 \xe6\x97\xa5\n"},
      // Always well-formed UTF-8 on one line, which the message box relies on.
      {"a driver's bytes that are no UTF-8, and a line break",
       EngineError::wrap("Treiber \xe4\nzwei"), "Error: Treiber \\xe4\\nzwei\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(startup_failure_text(row.error), row.text);
  }
}

}  // namespace
}  // namespace quellan
