// The native window: GLFW, an OpenGL 3 context and Dear ImGui, with one
// per-frame callback. Everything here runs on the thread that calls
// run_window_shell (the window thread).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/gui_context.hpp"
#include "patch/src/error.hpp"

namespace quellan {

struct WindowOptions {
  std::string title;      // also the X11 class name (the application id)
  float width = 0.0f;     // inner size in logical points; the pixel size
  float height = 0.0f;    // follows the monitor's content scale
  bool resizable = true;
};

// Draws one frame; called between ImGui::NewFrame and ImGui::Render.
using FrameFunction = std::function<void(const std::shared_ptr<GuiContext>&)>;

// Called once, after the window and its GL context exist, with the window's
// GuiContext; returns the frame function, which owns the application object
// until the window closes.
using CreationStep = std::function<FrameFunction(const std::shared_ptr<GuiContext>&)>;

// Opens the window and paints frames until the user closes it or a frame calls
// GuiContext::request_close. Between events it sleeps; it keeps painting while
// a frame asks for animation, and wakes for GuiContext::request_repaint.
// Nothing is saved (no ImGui ini file). Returns success once the window is
// closed, or an error describing why no window or GL context could be made.
[[nodiscard]] Result<void> run_window_shell(const WindowOptions& options,
                                            const CreationStep& create);

}  // namespace quellan
