// The window shell where X11 has no display to open.
#include "app/window_shell.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "app/launcher_app.hpp"

namespace quellan {
namespace {

TEST(WindowShellWithoutDisplay, FailsWithADescribableError) {
  // With both variables gone there is no X11 or Wayland display to find, so starting the window
  // system fails even when the tests run on a desktop.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  bool created = false;
  const Result<void> shown =
      run_window_shell(launcher_window_options(), [&](const std::shared_ptr<GuiContext>&) {
        created = true;
        return FrameFunction([](const std::shared_ptr<GuiContext>&) {});
      });
  ASSERT_FALSE(shown.ok());
  // The callback that builds the application must not run when no window could be made.
  EXPECT_FALSE(created);
  const std::string text = render_error(shown.error());
  // rfind with start position 0 can match only at the very beginning, so this checks a prefix.
  EXPECT_EQ(text.rfind("could not start the window system: ", 0), 0u) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}

}  // namespace
}  // namespace quellan
