// Update runs on a worker thread of their own, so the window keeps painting
// while the engine blocks on files and the network. The status cell is the
// only channel back: the worker replaces it, then asks for a repaint.
#pragma once

#include <cstdint>
#include <memory>

#include "app/gui_context.hpp"
#include "app/status.hpp"
#include "install/fetcher.hpp"
#include "install/install_dirs.hpp"
#include "install/release_trust.hpp"
#include "patch/src/site.hpp"

namespace quellan {

// Everything one run owns, moved into its thread.
struct UpdateJob {
  std::unique_ptr<Fetcher> fetcher;
  Result<InstallDirs> dirs;
  Result<ReleaseTrust> trust;
  std::shared_ptr<SharedStatus> status;
  std::shared_ptr<GuiContext> gui;
};

// Window thread. Puts Checking into `status` and starts one detached run for
// `site` that reports into `status` and asks `gui` for repaints: only what a
// run shares with the window, never the application object that owns it.
// If no thread can be created, writes "failed to spawn thread: {}" to standard
// error and ends the process.
void start_update_run(const Site& site, const std::shared_ptr<SharedStatus>& status,
                      const std::shared_ptr<GuiContext>& gui);

// The thread body: perform_update, then UpToDate or Failed, then a repaint.
void run_update(UpdateJob job);

// True while a run started by start_update_run has not finished, its job released.
// Such a run is abandoned when the window closes, and the process must then end
// without exit-time clean-up that could pull libraries out from under it.
[[nodiscard]] bool update_run_in_progress();

// The engine's progress sink for one run: each report becomes Downloading,
// then a repaint request. Safe for concurrent calls.
void report_progress(SharedStatus& status, GuiContext& gui, std::uint64_t done, std::uint64_t total);

}  // namespace quellan
