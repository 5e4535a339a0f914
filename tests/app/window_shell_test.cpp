// The window shell with a real window, on a display the test opens.
#include "app/window_shell.hpp"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/launcher_app.hpp"
#include "test_display.hpp"

namespace quellan {
namespace {

class WindowShell : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    display_ = quellan::testing::TestDisplay::open(why);
    if (!display_) GTEST_SKIP() << why;
  }

  std::unique_ptr<quellan::testing::TestDisplay> display_;
};

TEST_F(WindowShell, ReturnsSuccessWhenAFrameClosesTheWindow) {
  int creations = 0;
  int frames = 0;
  std::weak_ptr<int> app_alive;
  const Result<void> shown =
      run_window_shell(launcher_window_options(), [&](const std::shared_ptr<GuiContext>& gui) {
        ++creations;
        EXPECT_FLOAT_EQ(gui->scale(), 1.0f);  // neither Xvfb nor Wine reports a content scale
        auto app = std::make_shared<int>(0);  // stands for the application object
        app_alive = app;
        return FrameFunction([&frames, app](const std::shared_ptr<GuiContext>& frame_gui) {
          frame_gui->request_animation_frame();  // keep frames coming without events
          if (++frames == 3) frame_gui->request_close();
        });
      });
  ASSERT_TRUE(shown.ok()) << render_error(shown.error());
  EXPECT_EQ(creations, 1);
  EXPECT_EQ(frames, 3);
  EXPECT_TRUE(app_alive.expired()) << "the application object outlived its window";
}

// Runs the shell without animation until it has gone quiet (painted, then no
// frame for 300 ms), wakes it once with a repaint request from another thread,
// and calls `after_wake` in every frame from then on with the frame's number
// (1: the frame the request woke, 2: the frame owed after it, ...). Should the
// shell then sleep although a frame still has work to show, a watchdog wakes
// it after a long while, so the test fails instead of hanging.
struct WakeOutcome {
  Result<void> shown;
  bool watchdog_fired = false;
};

WakeOutcome run_woken_once(const std::function<void(int, GuiContext&)>& after_wake) {
  std::atomic<int> frames{0};
  std::atomic<bool> asked{false};
  std::atomic<bool> returned{false};
  std::atomic<bool> watchdog_fired{false};
  std::thread requester;
  Result<void> shown =
      run_window_shell(launcher_window_options(), [&](const std::shared_ptr<GuiContext>& gui) {
        requester = std::thread([gui, &frames, &asked, &returned, &watchdog_fired] {
          using namespace std::chrono_literals;
          for (int seen = -1; seen != frames || seen == 0;) {
            seen = frames;
            std::this_thread::sleep_for(300ms);
          }
          asked = true;
          gui->request_repaint();
          for (int i = 0; i < 2000 && !returned; ++i) std::this_thread::sleep_for(10ms);
          if (!returned) {
            watchdog_fired = true;
            glfwPostEmptyEvent();
          }
        });
        return FrameFunction([&, since_wake = 0](const std::shared_ptr<GuiContext>& frame_gui) mutable {
          ++frames;
          if (watchdog_fired) {
            frame_gui->request_close();
          } else if (asked) {
            after_wake(++since_wake, *frame_gui);
          }
        });
      });
  returned = true;
  requester.join();
  return {std::move(shown), watchdog_fired};
}

TEST_F(WindowShell, ARepaintRequestFromAnotherThreadWakesTheWindow) {
  const WakeOutcome outcome = run_woken_once([](int, GuiContext& gui) { gui.request_close(); });
  ASSERT_TRUE(outcome.shown.ok()) << render_error(outcome.shown.error());
  EXPECT_FALSE(outcome.watchdog_fired) << "the repaint request did not wake the window";
}

// "Play" closes the window from the frame in which it was clicked, which may
// be the last frame owed after an event: the shell must end then, not sleep
// until some later event.
TEST_F(WindowShell, AFrameThatClosesTheWindowEndsTheShellWithoutAnotherEvent) {
  const WakeOutcome outcome = run_woken_once([](int frame, GuiContext& gui) {
    if (frame == 2) gui.request_close();
  });
  ASSERT_TRUE(outcome.shown.ok()) << render_error(outcome.shown.error());
  EXPECT_FALSE(outcome.watchdog_fired) << "the window stayed open after a frame closed it";
}

// An event that arrives while the shell waits out the frame owed after an
// earlier one (here a repaint request made by the woken frame itself, as a
// slow frame may meet a worker's request) earns a frame owed after it too.
TEST_F(WindowShell, AnEventDuringTheOwedFramesWaitIsFollowedByAnotherFrame) {
  const WakeOutcome outcome = run_woken_once([](int frame, GuiContext& gui) {
    if (frame == 1) gui.request_repaint();
    if (frame == 3) gui.request_close();
  });
  ASSERT_TRUE(outcome.shown.ok()) << render_error(outcome.shown.error());
  EXPECT_FALSE(outcome.watchdog_fired) << "the frame owed after the second event never came";
}

// A quick click (a touchpad tap) can bring its press and its release in one
// batch of events while the shell waits out an owed frame. ImGui's GLFW
// backend then reports the button down for that frame and up only in the
// next, so the frame that saw a press must be followed by another, or the
// click is lost until the pointer moves. Setting MouseClicked stands for the
// backend reporting a press in that frame.
TEST_F(WindowShell, AFrameThatSawAMousePressIsFollowedByAnother) {
  const WakeOutcome outcome = run_woken_once([](int frame, GuiContext& gui) {
    if (frame == 2) ImGui::GetIO().MouseClicked[0] = true;
    if (frame == 3) gui.request_close();
  });
  ASSERT_TRUE(outcome.shown.ok()) << render_error(outcome.shown.error());
  EXPECT_FALSE(outcome.watchdog_fired) << "no frame followed the one that saw the press";
}

// A detached update run may outlive the window and keep asking for repaints:
// the calls made while the window closes and after it is gone must be
// harmless (this test is meant for the ASan and TSan builds).
TEST_F(WindowShell, WindowClosedWhileAnotherThreadKeepsRequestingRepaints) {
  std::atomic<bool> stop{false};
  std::atomic<long> calls{0};
  std::thread requester;
  const Result<void> shown =
      run_window_shell(launcher_window_options(), [&](const std::shared_ptr<GuiContext>& gui) {
        requester = std::thread([gui, &stop, &calls] {
          while (!stop) {
            gui->request_repaint();
            ++calls;
          }
        });
        return FrameFunction([frames = 0](const std::shared_ptr<GuiContext>& frame_gui) mutable {
          frame_gui->request_animation_frame();
          if (++frames == 30) frame_gui->request_close();
        });
      });
  const long at_close = calls;
  while (calls < at_close + 100'000) std::this_thread::yield();
  stop = true;
  requester.join();
  EXPECT_TRUE(shown.ok());
}

}  // namespace
}  // namespace quellan
