// The handle through which code outside a frame talks to the launcher window.
//
// Any thread may hold it (by std::shared_ptr) and call request_repaint; a
// detached update run may keep calling it after the window is gone, when the
// call does nothing. Everything else is for the window thread only.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

namespace quellan {

class GuiContext {
 public:
  // Wakes the window's event loop from any thread (glfwPostEmptyEvent).
  using Wake = std::function<void()>;
  static void post_empty_event();

  // `scale`: pixels per logical point of the window (its content scale).
  // `wake` is only called while a window is attached.
  explicit GuiContext(float scale = 1.0f, Wake wake = post_empty_event)
      : scale_(scale), wake_(std::move(wake)) {}

  GuiContext(const GuiContext&) = delete;
  GuiContext& operator=(const GuiContext&) = delete;

  // Any thread. Asks the window to paint a frame soon; returns at once.
  // Requests made before the next frame are merged into one wake-up.
  void request_repaint();

  // Window thread. Closes the window after the current frame.
  void request_close() { close_requested_ = true; }
  [[nodiscard]] bool close_requested() const { return close_requested_; }

  // Window thread. Keeps frames coming at a steady rate after this one (for an
  // animation), instead of waiting for the next event.
  void request_animation_frame() { animating_ = true; }
  [[nodiscard]] bool animating() const { return animating_; }

  [[nodiscard]] float scale() const { return scale_; }

  // For the window shell only.
  // Called before each frame: clears the animation request and re-arms
  // request_repaint, so the next request wakes the window again.
  void begin_frame();
  // Called once the window exists (with GLFW running) and once before GLFW is
  // shut down. After detach_window, request_repaint never touches GLFW again,
  // even in a call that was already under way on another thread.
  void attach_window();
  void detach_window();

 private:
  float scale_;
  Wake wake_;
  // Atomic so that a test may stand in for the window thread on any thread.
  std::atomic<bool> close_requested_{false};
  std::atomic<bool> animating_{false};
  std::atomic<bool> repaint_pending_{false};
  std::mutex window_mutex_;  // held only around the wake-up call and attach/detach
  bool window_alive_ = false;
};

}  // namespace quellan
