/*
 * Sets up a Dear ImGui context with no window or renderer behind it, supplying the display size,
 * time step and font atlas itself because NewFrame needs them and no platform backend is there to
 * fill them in.
 */
#include "imgui_harness.hpp"

#include "app/fonts.hpp"

namespace quellan::testing {

HeadlessImGui::HeadlessImGui() {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // Null file names keep ImGui from writing settings or logs to disk.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(420.0f, 240.0f);
  io.DeltaTime = 1.0f / 60.0f;
  load_fonts(*io.Fonts, 1.0f);
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);  // builds the atlas
  // Outside the display, so nothing is hovered until a test moves the pointer.
  set_mouse(ImVec2(-1.0f, -1.0f), false);
}

HeadlessImGui::~HeadlessImGui() { ImGui::DestroyContext(); }

void HeadlessImGui::frame(const std::function<void()>& draw) {
  ImGui::NewFrame();
  draw();
  ImGui::Render();
}

void HeadlessImGui::set_mouse(ImVec2 position, bool down) {
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = position;
  io.MouseDown[0] = down;
}

}  // namespace quellan::testing
