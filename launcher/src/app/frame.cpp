#include "app/frame.hpp"

#include "app/actions.hpp"
#include "app/view.hpp"

namespace quellan {

Action draw_frame(LauncherApp& app, const std::shared_ptr<GuiContext>& gui) {
  // Read once under the lock: the frame shows one consistent status, and the
  // lock is not held while drawing or while an action runs.
  const View view = app.status->read([](const Status& status) { return make_view(status); });
  const Action clicked = draw_view(view, gui->scale());
  // The spinner moves without any event: keep frames coming while it shows.
  if (view.indicator == Indicator::Spinner) gui->request_animation_frame();

  switch (clicked) {
    case Action::Play: on_play(app, view.game_exe, gui); break;
    case Action::Retry: on_retry(app, gui); break;
    case Action::None: break;
  }
  return clicked;
}

}  // namespace quellan
