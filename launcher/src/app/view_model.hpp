// What the window shows for a Status, as plain data: the texts, the progress
// figures and the button. Building it is pure; drawing it is view.hpp's job.
#pragma once

#include <filesystem>
#include <string>

#include "app/status.hpp"

namespace quellan {

// The product name, shown as the window's heading.
inline constexpr const char* PRODUCT_NAME = "Quellan";

// What a click in the window asks for. A view offers at most one button, named
// by the action it leads to.
enum class Action { None, Play, Retry };

// The widget shown under the status text, besides a button.
enum class Indicator { None, Spinner, ProgressBar };

struct View {
  std::string status_text;
  bool error_colour = false;            // status_text in the theme's error colour
  Indicator indicator = Indicator::None;
  float fraction = 0.0f;                // progress bar fill, 0.0 to 1.0
  std::string percent_label;            // progress bar text, "66%"
  Action button = Action::None;         // "Play", "Retry" or no button
  std::filesystem::path game_exe;       // what "Play" starts (UpToDate only)

  friend bool operator==(const View&, const View&) = default;
};

// The view of `status`:
//   Checking     "Checking for updates…" and a spinner;
//   Downloading  "Downloading {} of {} MB" (decimal megabytes, rounded down)
//                and a progress bar: fraction done/total as 32-bit floats,
//                clamped to 0..1, 1 when total is 0; its label is the exact
//                whole percentage rounded down, at most "100%";
//   UpToDate     "Up to date" and "Play";
//   Failed       the message in the error colour and "Retry".
[[nodiscard]] View make_view(const Status& status);

}  // namespace quellan
