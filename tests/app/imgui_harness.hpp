// A Dear ImGui context without a window, for driving frames in tests: the
// launcher's fonts, a 420 x 240 display at scale 1, and a simulated mouse.
#pragma once

#include <imgui.h>

#include <functional>

namespace quellan::testing {

class HeadlessImGui {
 public:
  HeadlessImGui();
  ~HeadlessImGui();
  HeadlessImGui(const HeadlessImGui&) = delete;
  HeadlessImGui& operator=(const HeadlessImGui&) = delete;

  // Runs one frame: NewFrame, `draw`, Render.
  void frame(const std::function<void()>& draw);

  // Moves the pointer and sets the primary button for the following frames.
  static void set_mouse(ImVec2 position, bool down);
};

}  // namespace quellan::testing
