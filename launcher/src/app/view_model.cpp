/*
 * Turns a Status into the plain View that the window draws, with one overload for each kind of
 * status. The View owns copies of its texts and path, so it can be built under the status lock and
 * used after the lock is released.
 */
#include "app/view_model.hpp"

#include <algorithm>
#include <cstdint>

#include "patch/src/error.hpp"

namespace quellan {
namespace {

constexpr std::uint64_t BYTES_PER_MB = 1'000'000;

float fraction_of(std::uint64_t done, std::uint64_t total) {
  // Nothing to download counts as a full bar and avoids dividing by zero.
  if (total == 0) return 1.0f;
  return std::clamp(static_cast<float>(done) / static_cast<float>(total), 0.0f, 1.0f);
}

// Exact floor(100 * done / total), capped at 100. Not taken from the float
// fraction: 53 / 100 as floats times 100 floors to 52.
unsigned percent_of(std::uint64_t done, std::uint64_t total) {
  // Also catches a total of 0, so the division below never sees it. With 2 of 3 bytes done, 200 /
  // 3 gives 66.
  if (done >= total) return 100;
  __extension__ using Wide = unsigned __int128;  // 100 * done needs 71 bits
  return static_cast<unsigned>(Wide{done} * 100 / total);
}

View make_downloading(const Downloading& d) {
  View view;
  // Integer division drops the remainder, so 1,999,999 bytes read as 1 MB.
  view.status_text = fill_template("Downloading {} of {} MB",
                                   {std::to_string(d.done / BYTES_PER_MB),
                                    std::to_string(d.total / BYTES_PER_MB)});
  view.indicator = Indicator::ProgressBar;
  view.fraction = fraction_of(d.done, d.total);
  view.percent_label = std::to_string(percent_of(d.done, d.total)) + "%";
  return view;
}

}  // namespace

View make_view(const Status& status) {
  struct Visitor {
    View operator()(const Checking&) const {
      View view;
      view.status_text = "Checking for updates\u2026";
      view.indicator = Indicator::Spinner;
      return view;
    }
    View operator()(const Downloading& d) const { return make_downloading(d); }
    View operator()(const UpToDate& u) const {
      View view;
      view.status_text = "Up to date";
      view.button = Action::Play;
      view.game_exe = u.game_exe;
      return view;
    }
    View operator()(const Failed& f) const {
      View view;
      view.status_text = f.message;
      view.error_colour = true;
      view.button = Action::Retry;
      return view;
    }
  };
  // A kind added to Status does not compile until Visitor has an overload for it.
  return std::visit(Visitor{}, status);
}

}  // namespace quellan
