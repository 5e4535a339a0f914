#include "app/window_shell.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <utility>

#include "app/fonts.hpp"

namespace quellan {
namespace {

// An animation frame at most this often, so a spinner never spins the CPU.
constexpr double FRAME_INTERVAL_SECONDS = 1.0 / 60.0;
constexpr std::chrono::duration<double> FRAME_INTERVAL{FRAME_INTERVAL_SECONDS};
constexpr const char* GLSL_VERSION = "#version 130";  // OpenGL 3.0

// GLFW reports failures through a callback; keep the last text of this thread.
thread_local std::string glfw_error_text;

void record_glfw_error(int /*code*/, const char* description) {
  glfw_error_text = description != nullptr ? description : "unknown GLFW error";
}

EngineError glfw_failure(std::string_view what) {
  std::string text = glfw_error_text.empty() ? "no details" : glfw_error_text;
  return EngineError::wrap(std::move(text)).with_context(std::string(what));
}

// Owns GLFW, the window and ImGui; tears down whatever was set up, in reverse.
class Session {
 public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (gui_) gui_->detach_window();  // before GLFW goes: late repaint requests become no-ops
    if (opengl_backend_) ImGui_ImplOpenGL3_Shutdown();
    if (glfw_backend_) ImGui_ImplGlfw_Shutdown();
    if (imgui_) ImGui::DestroyContext(imgui_);
    if (window_ != nullptr) glfwDestroyWindow(window_);
    if (glfw_) glfwTerminate();
  }

  Result<void> open(const WindowOptions& options) {
    glfw_error_text.clear();
    glfwSetErrorCallback(record_glfw_error);
    if (glfwInit() != GLFW_TRUE) return glfw_failure("could not start the window system");
    glfw_ = true;

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_RESIZABLE, options.resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, options.title.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.title.c_str());
    window_ = glfwCreateWindow(static_cast<int>(options.width), static_cast<int>(options.height),
                               options.title.c_str(), nullptr, nullptr);
    if (window_ == nullptr) return glfw_failure("could not create the window");
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(1);

    gui_ = std::make_shared<GuiContext>(ui_scale());
    gui_->attach_window();

    IMGUI_CHECKVERSION();
    imgui_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no window state outlives the run
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui::GetStyle().ScaleAllSizes(gui_->scale());
    load_fonts(*io.Fonts, gui_->scale());
    if (!io.Fonts->Build()) return EngineError::wrap("the built-in font cannot be read");

    glfw_backend_ = ImGui_ImplGlfw_InitForOpenGL(window_, true);
    if (!glfw_backend_) return EngineError::wrap("could not set up Dear ImGui for GLFW");
    opengl_backend_ = ImGui_ImplOpenGL3_Init(GLSL_VERSION);
    if (!opengl_backend_) return EngineError::wrap("could not set up Dear ImGui for OpenGL 3");
    return {};
  }

  void run(const CreationStep& create) {
    FrameFunction frame = create(gui_);
    // ImGui shows the effect of input one frame late (hover, press), so a
    // frame woken by an event is followed by one more. So is a frame that saw
    // a mouse press: a quick click's release may have come in the same batch
    // of events, and the GLFW backend reports it only in the next frame.
    int frames_owed = 0;
    while (true) {
      paint(frame);
      // Closed by the frame ("Play") or the player: end now, not after the next event.
      if (glfwWindowShouldClose(window_) == GLFW_TRUE || gui_->close_requested()) break;
      if (saw_mouse_press()) frames_owed = std::max(frames_owed, 1);
      if (gui_->animating() || frames_owed > 0) {
        if (frames_owed > 0) --frames_owed;
        // Back before the interval is up: an event woke it, and the frame
        // it causes is owed one more like any other.
        const auto waited_from = std::chrono::steady_clock::now();
        glfwWaitEventsTimeout(FRAME_INTERVAL_SECONDS);
        if (std::chrono::steady_clock::now() - waited_from < FRAME_INTERVAL) frames_owed = 1;
      } else {
        glfwWaitEvents();
        frames_owed = 1;
      }
    }
  }

 private:
  // Pixels of ImGui's coordinate space per logical point. GLFW already sized
  // the window by the monitor's content scale; where the framebuffer is denser
  // than window coordinates, the GL backend applies that part itself.
  float ui_scale() const {
    float content_x = 1.0f;
    float content_y = 1.0f;
    glfwGetWindowContentScale(window_, &content_x, &content_y);
    int window_w = 0;
    int window_h = 0;
    int pixels_w = 0;
    int pixels_h = 0;
    glfwGetWindowSize(window_, &window_w, &window_h);
    glfwGetFramebufferSize(window_, &pixels_w, &pixels_h);
    const float density = window_w > 0 && pixels_w > 0
                              ? static_cast<float>(pixels_w) / static_cast<float>(window_w)
                              : 1.0f;
    const float scale = content_x / density;
    return scale > 0.0f ? scale : 1.0f;
  }

  static bool saw_mouse_press() {
    const ImGuiIO& io = ImGui::GetIO();
    return std::any_of(std::begin(io.MouseClicked), std::end(io.MouseClicked),
                       [](bool clicked) { return clicked; });
  }

  void paint(const FrameFunction& frame) {
    gui_->begin_frame();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    frame(gui_);
    ImGui::Render();

    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    glViewport(0, 0, width, height);
    const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(background.x, background.y, background.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window_);
  }

  bool glfw_ = false;
  GLFWwindow* window_ = nullptr;
  std::shared_ptr<GuiContext> gui_;
  ImGuiContext* imgui_ = nullptr;
  bool glfw_backend_ = false;
  bool opengl_backend_ = false;
};

}  // namespace

Result<void> run_window_shell(const WindowOptions& options, const CreationStep& create) {
  Session session;
  if (Result<void> opened = session.open(options); !opened) return opened;
  session.run(create);
  return {};
}

}  // namespace quellan
