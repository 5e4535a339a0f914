/*
 * Runs each update on a detached thread that owns its job and reports only through the shared
 * status, asking for a repaint after each change. A counter raised around each thread's life tells
 * the process at exit whether a run is still going.
 */
#include "app/update_worker.hpp"

#include <atomic>
#include <cstdio>
#include <system_error>
#include <thread>

#include "install/update_run.hpp"
#include "install/process.hpp"

namespace quellan {

void report_progress(SharedStatus& status, GuiContext& gui, std::uint64_t done, std::uint64_t total) {
  status.replace(Downloading{done, total});
  gui.request_repaint();  // after the lock is released
}

namespace {

std::atomic<unsigned> runs_in_progress{0};

Result<std::filesystem::path> run_engine(UpdateJob& job) {
  if (!job.dirs) return std::move(job.dirs).error();  // reported like any engine failure
  if (!job.trust) return std::move(job.trust).error();
  const ProgressSink progress = [&job](std::uint64_t done, std::uint64_t total) {
    report_progress(*job.status, *job.gui, done, total);
  };
  return perform_update(*job.dirs, *job.fetcher, progress, *job.trust);
}

}  // namespace

void run_update(UpdateJob job) {
  Result<std::filesystem::path> outcome = run_engine(job);
  Status final_status = outcome ? Status(UpToDate{std::move(outcome).value()})
                                : Status(Failed{render_error(outcome.error())});
  job.status->replace(std::move(final_status));
  job.gui->request_repaint();
}

bool update_run_in_progress() { return runs_in_progress.load() != 0; }

void start_update_run(const Site& site, const std::shared_ptr<SharedStatus>& status,
                      const std::shared_ptr<GuiContext>& gui) {
  status->replace(Checking{});
  // Failures to find the directories or the trust data travel inside the job as Results, so the
  // run itself turns them into Failed.
  UpdateJob job{std::make_unique<Fetcher>(site), install_dirs(site), release_trust(site), status, gui};
  // Counted before the thread exists; counting inside it would let a window closed at once miss
  // the run.
  runs_in_progress.fetch_add(1);
  try {
    std::thread([job = std::move(job)]() mutable {
      // The count drops only after the job is destroyed, so zero means that no run still holds a
      // Fetcher.
      run_update(std::move(job));  // the job, its Fetcher included, is gone after this
      runs_in_progress.fetch_sub(1);
    }).detach();
  } catch (const std::system_error& e) {
    // The system is out of threads: nothing the launcher can show or retry.
    std::fprintf(stderr, "failed to spawn thread: %s\n", e.what());
    end_process(1);
  }
}

}  // namespace quellan
