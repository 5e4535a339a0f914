#include "app/gui_context.hpp"

#include <GLFW/glfw3.h>

namespace quellan {

void GuiContext::post_empty_event() { glfwPostEmptyEvent(); }

void GuiContext::request_repaint() {
  // A wake-up is already on its way: the frame it causes reads the newest status.
  if (repaint_pending_.exchange(true)) return;
  // glfwPostEmptyEvent may be called from any thread, but not once GLFW has
  // been shut down; the window thread takes this lock to detach first.
  std::lock_guard lock(window_mutex_);
  if (window_alive_) wake_();
}

void GuiContext::begin_frame() {
  // Cleared before the frame reads the status: a request made after this
  // point wakes the window again, so no status write goes unseen.
  repaint_pending_ = false;
  animating_ = false;
}

void GuiContext::attach_window() {
  std::lock_guard lock(window_mutex_);
  window_alive_ = true;
}

void GuiContext::detach_window() {
  std::lock_guard lock(window_mutex_);
  window_alive_ = false;
}

}  // namespace quellan
