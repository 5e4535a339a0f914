#include "app/frame.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/view.hpp"
#include "imgui_harness.hpp"

namespace quellan {
namespace {

using testing::HeadlessImGui;

constexpr float WIDTH = 420.0f;
constexpr float HEIGHT = 240.0f;

// draw_frame for one status in a window-less ImGui context, pointer included.
class FrameDriver {
 public:
  explicit FrameDriver(Status status)
      : app_{Site::from_text("http://127.0.0.1:9"), std::make_shared<SharedStatus>(std::move(status))},
        gui_(std::make_shared<GuiContext>(1.0f)) {}

  Action frame() {
    Action action = Action::None;
    gui_->begin_frame();
    imgui_.frame([&] { action = draw_frame(app_, gui_); });
    return action;
  }

  // Whether a button is under `point` (two frames: hover settles one frame late).
  bool button_at(ImVec2 point) {
    HeadlessImGui::set_mouse(point, false);
    frame();
    frame();
    return ImGui::IsAnyItemHovered();
  }

  // A click at `point`: a warm-up frame with the pointer there, a frame with
  // the button pressed, a frame with it released. Returns each frame's action.
  std::vector<Action> click(ImVec2 point) {
    std::vector<Action> actions;
    HeadlessImGui::set_mouse(point, false);
    actions.push_back(frame());
    HeadlessImGui::set_mouse(point, true);
    actions.push_back(frame());
    HeadlessImGui::set_mouse(point, false);
    actions.push_back(frame());
    return actions;
  }

  GuiContext& gui() { return *gui_; }

 private:
  HeadlessImGui imgui_;
  LauncherApp app_;
  std::shared_ptr<GuiContext> gui_;
};

// The pixels of a line covered by a button: widgets are centred, so a button
// crosses the vertical middle line of the window.
struct Span {
  float first = 0.0f;
  float last = 0.0f;
  [[nodiscard]] float length() const { return last - first + 1.0f; }
};

std::optional<Span> button_span(FrameDriver& driver, bool vertical, float at) {
  std::optional<Span> span;
  const float end = vertical ? HEIGHT : WIDTH;
  for (float p = 0.0f; p < end; p += 1.0f) {
    const ImVec2 point = vertical ? ImVec2(at, p) : ImVec2(p, at);
    if (!driver.button_at(point)) continue;
    if (!span) span = Span{p, p};
    span->last = p;
  }
  return span;
}

struct ClickCase {
  const char* name;
  Status status;
  Action button;  // what a click on the view's button reaches
};

TEST(DrawFrame, AClickOnTheViewsButtonReachesItsActionOnRelease) {
  const std::vector<ClickCase> cases = {
      {"up to date", UpToDate{"/games/quellan/quellan"}, Action::Play},
      {"failed", Failed{"fetching https://play.example.org/download: timed out"}, Action::Retry},
      {"failed, long message",
       Failed{"fetching https://play.example.org/download/linux-x86_64/chunks/"
              "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef: "
              "the server answered with status 503 Service Unavailable"},
       Action::Retry},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    FrameDriver driver(c.status);
    const std::optional<Span> column = button_span(driver, true, WIDTH / 2.0f);
    ASSERT_TRUE(column.has_value()) << "no button on the middle line";
    const float y = (column->first + column->last) / 2.0f;
    const std::vector<Action> actions = driver.click(ImVec2(WIDTH / 2.0f, y));
    EXPECT_EQ(actions, (std::vector<Action>{Action::None, Action::None, c.button}));
  }
}

TEST(DrawFrame, PlayIsExactlyTheSizeOfItsBox) {
  FrameDriver driver(UpToDate{"/games/quellan/quellan"});
  const std::optional<Span> column = button_span(driver, true, WIDTH / 2.0f);
  ASSERT_TRUE(column.has_value());
  EXPECT_FLOAT_EQ(column->length(), PLAY_HEIGHT);
  const std::optional<Span> row = button_span(driver, false, (column->first + column->last) / 2.0f);
  ASSERT_TRUE(row.has_value());
  EXPECT_FLOAT_EQ(row->length(), PLAY_WIDTH);
  EXPECT_FLOAT_EQ(row->first, (WIDTH - PLAY_WIDTH) / 2.0f);  // centred
}

TEST(DrawFrame, ViewsWithoutAButtonReachNoAction) {
  const std::vector<Status> statuses = {Checking{}, Downloading{0, 0}, Downloading{999'999, 1'500'000}};
  for (const Status& status : statuses) {
    SCOPED_TRACE(make_view(status).status_text);
    FrameDriver driver(status);
    EXPECT_FALSE(button_span(driver, true, WIDTH / 2.0f).has_value());
    for (float y = 0.0f; y < HEIGHT; y += 10.0f) {
      for (Action action : driver.click(ImVec2(WIDTH / 2.0f, y))) EXPECT_EQ(action, Action::None);
    }
  }
}

TEST(DrawFrame, ClicksBesideTheButtonReachNoAction) {
  FrameDriver driver(UpToDate{"/games/quellan/quellan"});
  for (const ImVec2 point : {ImVec2(10.0f, 10.0f), ImVec2(WIDTH / 2.0f, 20.0f), ImVec2(WIDTH - 10.0f, HEIGHT - 10.0f)}) {
    for (Action action : driver.click(point)) EXPECT_EQ(action, Action::None);
  }
}

TEST(DrawFrame, KeepsFramesComingOnlyWhileTheSpinnerShows) {
  const std::vector<std::pair<Status, bool>> cases = {
      {Checking{}, true},
      {Downloading{1, 2}, false},
      {UpToDate{"/games/quellan/quellan"}, false},
      {Failed{"x"}, false},
  };
  for (const auto& [status, animating] : cases) {
    SCOPED_TRACE(make_view(status).status_text);
    FrameDriver driver(status);
    driver.frame();
    EXPECT_EQ(driver.gui().animating(), animating);
  }
}

// Everything drawn stays inside the panel's 8-point margin: a long failure
// message wraps within the column instead of running off the window.
TEST(DrawFrame, ContentStaysWithinThePanelMargin) {
  const std::vector<Status> statuses = {
      Checking{},
      Downloading{3, 4},
      UpToDate{"/games/quellan/quellan"},
      Failed{"fetching https://play.example.org/download/linux-x86_64/manifest.json: "
             "Could not resolve hostname play.example.org: Name or service not known"},
  };
  for (const Status& status : statuses) {
    SCOPED_TRACE(make_view(status).status_text);
    FrameDriver driver(status);
    driver.frame();
    const ImDrawData& data = *ImGui::GetDrawData();
    ASSERT_GT(data.TotalVtxCount, 0);
    float left = WIDTH;
    float right = 0.0f;
    for (int list = 0; list < data.CmdListsCount; ++list) {
      for (const ImDrawVert& vertex : data.CmdLists[list]->VtxBuffer) {
        // The panel's own background fills the whole window; look at the rest.
        if (vertex.col == ImGui::GetColorU32(ImGuiCol_WindowBg)) continue;
        left = std::min(left, vertex.pos.x);
        right = std::max(right, vertex.pos.x);
      }
    }
    EXPECT_GE(left, PANEL_MARGIN - 0.5f);
    EXPECT_LE(right, WIDTH - PANEL_MARGIN + 0.5f);
  }
}

}  // namespace
}  // namespace quellan
