#include "app/frame.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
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

  // The lines of text one frame draws, top to bottom, each with its width in
  // the font it is drawn in. ImGui's log of the rendered text ends with the
  // first window that ends, the panel, and goes to the clipboard.
  std::vector<std::pair<std::string, float>> drawn_lines() {
    frame();  // a window draws nothing in the frame it first appears
    std::string log;
    ImGuiIO& io = ImGui::GetIO();
    io.ClipboardUserData = &log;
    io.SetClipboardTextFn = [](void* user_data, const char* text) {
      *static_cast<std::string*>(user_data) = text;
    };
    gui_->begin_frame();
    imgui_.frame([&] {
      ImGui::LogToClipboard();
      draw_frame(app_, gui_);
    });
    io.SetClipboardTextFn = nullptr;
    io.ClipboardUserData = nullptr;
    // The log ends its lines with IM_NEWLINE, "\r\n" on Windows: keep "\n".
    std::erase(log, '\r');
    while (!log.empty() && log.back() == '\n') log.pop_back();  // the log's own last line break
    std::vector<std::pair<std::string, float>> lines;
    imgui_.frame([&] {
      std::size_t start = 0;
      while (start <= log.size()) {
        const std::size_t end = std::min(log.find('\n', start), log.size());
        const std::string line = log.substr(start, end - start);
        // An empty line is never drawn text: the log adds one after a piece
        // that ends just before a "\n" of the text it was cut from.
        if (!line.empty()) lines.emplace_back(line, ImGui::CalcTextSize(line.c_str()).x);
        start = end + 1;
      }
    });
    return lines;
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

// Failure messages of each shape the Failed view must break well.
struct FailureShape {
  const char* shape;
  std::string message;
  std::vector<std::string> whole;  // pieces that must not be split
  std::size_t min_lines;
  bool breaks_words;  // holds a word wider than the column
};

const std::vector<FailureShape>& failure_shapes() {
  static const std::vector<FailureShape> shapes = {
      {"long URL",
       "fetching http://127.0.0.1:32987/download/linux-x86_64/chunks/"
       "0123456789abcdef0123456789abcdef: http status: 404",
       {"http://127.0.0.1:32987/"}, 2, false},
      {"long OS message",
       "writing /home/player/.local/share/quellan/game/data/linux-x86_64/textures/a.pak.part: "
       "No space left on device (os error 28)",
       {"linux-x86_64/", "textures/"}, 3, false},
      {"fits on one line", "connection refused (os error 111)", {"connection refused (os error 111)"}, 1, false},
      {"explicit line break", "first: line\nsecond line", {"first: line", "second line"}, 2, false},
      {"a word wider than the column", std::string(90, '7') + " end", {"end"}, 2, true},
      {"multi-byte characters wider than the column", [] {
         std::string word;
         for (int i = 0; i < 70; ++i) word += "\xc3\xbc";
         return word;
       }(), {}, 2, true},
  };
  return shapes;
}

// Long failure messages of each shape: every line fits the column, nothing is
// lost or repeated, lines end only at seams (after ": ", between words, after
// "/"; inside a word only for a word wider than the column, and never inside
// a character), and what must stay whole does.
TEST(DrawFrame, FailureLinesBreakOnlyAtSeams) {
  const auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  const auto without_blanks = [&](std::string text) {
    std::erase_if(text, [&](char c) { return is_blank(c) || c == '\n'; });
    return text;
  };
  for (const FailureShape& row : failure_shapes()) {
    SCOPED_TRACE(row.shape);
    FrameDriver driver(Failed{row.message});
    auto lines = driver.drawn_lines();
    ASSERT_GE(lines.size(), 3u) << "no heading, message and button";
    EXPECT_EQ(lines.front().first, "Quellan");
    EXPECT_EQ(lines.back().first, "[ Retry ]");  // how the log shows a button
    lines = {lines.begin() + 1, lines.end() - 1};
    EXPECT_GE(lines.size(), row.min_lines);
    if (row.min_lines == 1) {
      EXPECT_EQ(lines.size(), 1u);
    }

    std::string joined;
    std::size_t at = 0;  // where the line was found in the message
    for (const auto& [line, width] : lines) {
      SCOPED_TRACE(line);
      joined += line;
      EXPECT_LE(width, WIDTH - 2.0f * PANEL_MARGIN);
      EXPECT_NE(static_cast<unsigned char>(line.front()) & 0xc0, 0x80) << "begins inside a character";
      at = row.message.find(line, at);
      ASSERT_NE(at, std::string::npos) << "not a piece of the message";
      at += line.size();
      if (at == row.message.size()) continue;
      EXPECT_NE(static_cast<unsigned char>(row.message[at]) & 0xc0, 0x80) << "ends inside a character";
      if (row.breaks_words) continue;
      const bool seam = is_blank(row.message[at]) || row.message[at] == '\n' || line.back() == '/';
      EXPECT_TRUE(seam) << "ends inside a word";
    }
    EXPECT_EQ(without_blanks(joined), without_blanks(row.message));
    for (const std::string& piece : row.whole) {
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                              [&](const auto& line) { return line.first.find(piece) != std::string::npos; }))
          << "split: " << piece;
    }
  }
}

// Everything drawn stays inside the panel's 8-point margin: a long failure
// message wraps within the column instead of running off the window.
TEST(DrawFrame, ContentStaysWithinThePanelMargin) {
  std::vector<Status> statuses = {
      Checking{},
      Downloading{3, 4},
      UpToDate{"/games/quellan/quellan"},
      Failed{"fetching https://play.example.org/download/linux-x86_64/manifest.json: "
             "Could not resolve hostname play.example.org: Name or service not known"},
  };
  for (const FailureShape& shape : failure_shapes()) statuses.emplace_back(Failed{shape.message});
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
