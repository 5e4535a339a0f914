#include "app/gui_context.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace quellan {
namespace {

struct CountingWake {
  std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
  void operator()() const { ++*count; }
};

TEST(GuiContext, WakesOnlyWhileAWindowIsAttached) {
  CountingWake wakes;
  GuiContext gui(1.0f, wakes);
  gui.request_repaint();
  EXPECT_EQ(*wakes.count, 0) << "woke before the window exists";

  gui.attach_window();
  gui.begin_frame();
  gui.request_repaint();
  EXPECT_EQ(*wakes.count, 1);

  gui.detach_window();
  gui.begin_frame();
  gui.request_repaint();
  EXPECT_EQ(*wakes.count, 1) << "woke after the window is gone";
}

TEST(GuiContext, RequestsBeforeTheNextFrameAreMergedIntoOneWake) {
  CountingWake wakes;
  GuiContext gui(1.0f, wakes);
  gui.attach_window();
  for (int i = 0; i < 5; ++i) gui.request_repaint();
  EXPECT_EQ(*wakes.count, 1);
  gui.begin_frame();  // that frame reads the newest status; later writes need a new wake
  gui.request_repaint();
  gui.request_repaint();
  EXPECT_EQ(*wakes.count, 2);
}

TEST(GuiContext, AnimationAndCloseRequestsLastOneFrame) {
  GuiContext gui(2.0f, [] {});
  EXPECT_FLOAT_EQ(gui.scale(), 2.0f);
  EXPECT_FALSE(gui.animating());
  gui.request_animation_frame();
  EXPECT_TRUE(gui.animating());
  gui.begin_frame();
  EXPECT_FALSE(gui.animating());
  EXPECT_FALSE(gui.close_requested());
  gui.request_close();
  EXPECT_TRUE(gui.close_requested());
}

// Threads keep requesting repaints while the window paints frames and then
// goes away: once detach_window has returned, no wake-up may run any more,
// not even one that had already started (also run under TSan).
TEST(GuiContext, NoWakeRunsOnceTheWindowIsDetached) {
  std::atomic<bool> detached{false};
  std::atomic<int> late_wakes{0};
  std::atomic<int> wakes{0};
  auto gui = std::make_shared<GuiContext>(1.0f, [&] {
    if (detached) ++late_wakes;
    ++wakes;
    std::this_thread::yield();  // widen the window for a racing detach
  });
  gui->attach_window();

  std::atomic<bool> stop{false};
  std::vector<std::thread> requesters;
  for (int t = 0; t < 4; ++t) {
    requesters.emplace_back([gui, &stop] {
      while (!stop) gui->request_repaint();
    });
  }
  for (int frame = 0; frame < 10'000'000 && wakes < 1000; ++frame) gui->begin_frame();
  EXPECT_GT(wakes, 0);
  gui->detach_window();
  detached = true;
  for (int frame = 0; frame < 1000; ++frame) gui->begin_frame();  // re-arm: requests try again
  stop = true;
  for (std::thread& requester : requesters) requester.join();
  EXPECT_EQ(late_wakes, 0);
}

}  // namespace
}  // namespace quellan
