/*
 * Runs the real update against a local HTTP server and compares the sequence of statuses a window
 * would have shown. The fixture publishes a small game into the served folder, start_update does
 * the work in the background, and each repaint request makes the recording window store the
 * current status and wake the waiting test. Tests that start a second run must clear the recorded
 * statuses first. The last test calls report_progress directly from many threads, without server
 * or window.
 */
#include "files/write_atomic.hpp"
#include "app/update_worker.hpp"
#include "app/launcher_app.hpp"  // start_update, as the window calls it

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "install/install_dirs.hpp"
#include "patch/src/platform.hpp"
#include "scoped_environment.hpp"
#include "seeded_bytes.hpp"
#include "temp_dir.hpp"
#include "test_data_dir.hpp"
#include "test_http_server.hpp"
#include "test_site.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// Stands in for the window: every repaint request records the status the
// next frame would show, then re-arms like a frame does.
class RecordingWindow {
 public:
  // The callback captures `this` and uses members declared after gui_. It cannot run too early,
  // because GuiContext wakes nothing until a window is attached, and that happens in the body,
  // when all members exist.
  RecordingWindow()
      : gui_(std::make_shared<GuiContext>(1.0f, [this] { on_wake(); })),
        app_{Site::from_text(""), std::make_shared<SharedStatus>(Checking{})} {
    gui_->attach_window();
  }
  // A run may still hold the GuiContext after this object is gone. Detaching first guarantees that
  // no callback is running or will run on the destroyed members.
  ~RecordingWindow() { gui_->detach_window(); }
  RecordingWindow(const RecordingWindow&) = delete;
  RecordingWindow& operator=(const RecordingWindow&) = delete;

  LauncherApp& app() { return app_; }
  const std::shared_ptr<GuiContext>& gui() { return gui_; }

  // Waits for the run's final status (UpToDate or Failed) and returns all seen.
  std::vector<Status> wait_for_end() {
    std::unique_lock lock(mutex_);
    // The predicate is tested before waiting, so a run that ended before this call is not missed.
    // After 60 seconds the test is marked as failed and whatever was seen is still returned.
    const bool ended = changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      return !seen_.empty() && (std::holds_alternative<UpToDate>(seen_.back()) ||
                                std::holds_alternative<Failed>(seen_.back()));
    });
    EXPECT_TRUE(ended) << "the run did not end";
    return seen_;
  }

  // Without this, the final status of the previous run would satisfy wait_for_end at once, before
  // the next run had reported anything.
  void forget() {
    std::lock_guard lock(mutex_);
    seen_.clear();
  }

 private:
  // Runs on the thread that requested the repaint, not on the test's thread, which is why seen_ is
  // filled under the mutex.
  void on_wake() {
    Status now = app_.status->read([](const Status& status) { return status; });
    // Re-arms the context within the wake itself. Otherwise later requests would be merged into
    // this one and their statuses would not be recorded.
    gui_->begin_frame();
    std::lock_guard lock(mutex_);
    seen_.push_back(std::move(now));
    changed_.notify_all();
  }

  std::shared_ptr<GuiContext> gui_;
  LauncherApp app_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Status> seen_;
};

class UpdateWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<fs::path> data = test::use_data_dir_below(env_, data_.path());
    // A proxy configured on the machine could otherwise receive the requests meant for the local
    // server.
    for (const auto& name : test::PROXY_VARIABLES) env_.unset(name);
    server_.serve_directory(site_.path());
    const Site site = Site::from_text(server_.url());
    // The window was built with an empty site, so the server's address has to be put in before any
    // run starts.
    window_.app().site = site;
    Result<InstallDirs> dirs = install_dirs(site, data);
    ASSERT_TRUE(dirs.ok()) << render_error(dirs.error());
    dirs_ = std::move(dirs).value();
  }

  // The test site's folder (sites/KEY), which may lie outside data_.
  void TearDown() override {
    std::error_code ignored;
    // The path is still empty when SetUp failed before setting dirs_, and then there is no folder
    // to remove.
    if (!dirs_.game.empty()) fs::remove_all(dirs_.game.parent_path(), ignored);
  }

  static std::string manifest_path() {
    return "/download/" + std::string(platform_name(CURRENT_PLATFORM)) + "/manifest.json";
  }

  // The seed selects the contents of world.pak, which is 3 MiB, or 3,145,728 bytes. The contents
  // stay in files_ so that leave_every_part can write the same bytes later.
  Manifest publish_game(unsigned seed) {
    files_["bin/game"] = {testing::to_bytes("#!/bin/sh\necho game\n"), true};
    files_["data/world.pak"] = {testing::seeded_bytes(3u << 20, seed), false};
    return testing::publish(site_.path(), files_, "bin/game");
  }

  // Writes every published file as its ".part", as a run interrupted just
  // before putting them in place would have left them.
  void leave_every_part(const Manifest& manifest) {
    for (const FileEntry& entry : manifest.game) {
      testing::write_file(part_path(dirs_.game / entry.path), files_.at(entry.path).content);
    }
  }

  std::size_t chunk_requests() const {
    std::size_t n = 0;
    // The comparison yields a bool, which adds 1 for each request for a chunk and 0 for the
    // manifest and others.
    for (const auto& request : server_.requests()) n += request.path.find("/chunks/") != std::string::npos;
    return n;
  }

  testing::TempDir data_;
  InstallDirs dirs_;  // the test site's, below data_
  testing::TempDir site_;
  testing::SiteFiles files_;
  test::ScopedEnvironment env_;
  test::TestHttpServer server_;
  // Declared last and so destroyed first: the window is detached while the server still runs, and
  // a run released by the server's stop finds no window to wake.
  RecordingWindow window_;
};

TEST_F(UpdateWorker, FreshInstallGoesThroughDownloadingToUpToDate) {
  publish_game(1);
  start_update(window_.app(), window_.gui());
  const std::vector<Status> seen = window_.wait_for_end();

  ASSERT_GE(seen.size(), 3u);
  const auto* first = std::get_if<Downloading>(&seen.front());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->done, 0u);
  // The pak alone accounts for 3 << 20 bytes, and bin/game comes on top.
  EXPECT_GT(first->total, 3u << 20);
  // Leaves out the first status, checked above, and the final one, so everything between must be a
  // Downloading with an unchanged total.
  for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
    const auto* step = std::get_if<Downloading>(&seen[i]);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->total, first->total);
  }
  EXPECT_EQ(seen.back(), Status(UpToDate{dirs_.game / "bin/game"}));
  EXPECT_TRUE(fs::exists(dirs_.game / "data/world.pak"));
}

TEST_F(UpdateWorker, CurrentInstallGoesStraightToUpToDate) {
  publish_game(2);
  start_update(window_.app(), window_.gui());
  window_.wait_for_end();
  window_.forget();

  start_update(window_.app(), window_.gui());
  // Comparing the whole list also proves that no Downloading was shown on the way.
  EXPECT_EQ(window_.wait_for_end(), std::vector<Status>{UpToDate{dirs_.game / "bin/game"}});
}

TEST_F(UpdateWorker, FilesFromLeftoverPartsReportZeroOfZeroOnce) {
  leave_every_part(publish_game(3));
  start_update(window_.app(), window_.gui());
  const std::vector<Status> seen = window_.wait_for_end();
  // The parts already hold the published contents, so there are zero bytes to fetch, yet one
  // Downloading still appears before the end.
  EXPECT_EQ(seen, (std::vector<Status>{Downloading{0, 0}, UpToDate{dirs_.game / "bin/game"}}));
  EXPECT_EQ(chunk_requests(), 0u);
}

TEST_F(UpdateWorker, FailureShowsTheRenderedLineAndRetryStartsAFreshRun) {
  // Nothing published yet: the manifest answers 404.
  start_update(window_.app(), window_.gui());
  const std::vector<Status> failed = window_.wait_for_end();
  EXPECT_EQ(failed.back(), Status(Failed{"fetching " + server_.url(manifest_path()) +
                                         ": http status: 404"}));

  publish_game(4);
  window_.forget();
  start_update(window_.app(), window_.gui());  // what "Retry" does
  EXPECT_EQ(window_.wait_for_end().back(), Status(UpToDate{dirs_.game / "bin/game"}));
}

TEST_F(UpdateWorker, StartShowsCheckingUntilTheRunWrites) {
  window_.app().status->replace(Failed{"an earlier failure"});
  // Holding back the manifest keeps the run from reaching a result, so the status read below
  // cannot already be a later one.
  server_.answer_stalled_head(manifest_path());
  start_update(window_.app(), window_.gui());
  EXPECT_EQ(window_.app().status->read([](const Status& s) { return s; }), Status(Checking{}));
  EXPECT_TRUE(update_run_in_progress());
  // The run stays blocked until the server stops at the end of the test.
}

TEST_F(UpdateWorker, ARunIsNoLongerInProgressOnceItsThreadHasFinished) {
  publish_game(3);
  start_update(window_.app(), window_.gui());
  window_.wait_for_end();
  // The final status is written just before the thread lets go of its job.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The end of the thread causes no wake-up to wait on, so it is polled, with a deadline against
  // hanging.
  while (update_run_in_progress() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(update_run_in_progress());
}

TEST_F(UpdateWorker, NoDataDirectoryFailsWithoutANetworkRequest) {
  if (!test::hide_data_dir(env_)) GTEST_SKIP() << "Windows' local application-data folder cannot be hidden from a test";
  start_update(window_.app(), window_.gui());
  EXPECT_EQ(window_.wait_for_end(), std::vector<Status>{Failed{"no home directory to install into"}});
  EXPECT_TRUE(server_.requests().empty());
}

// A site URL with a password shows a failure that does not repeat it, and
// nothing is asked of the site nor written below the data directory.
TEST_F(UpdateWorker, SiteWithCredentialsFailsWithoutRepeatingThem) {
  const std::string url = server_.url();
  window_.app().site = Site::from_text(url.substr(0, url.find("://") + 3) + "player:hunter2@" +
                                       url.substr(url.find("://") + 3));
  start_update(window_.app(), window_.gui());
  EXPECT_EQ(window_.wait_for_end(),
            std::vector<Status>{Failed{R"(the site URL must not hold a user name or password ("@" before the host))"}});
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(fs::is_empty(data_.path()));
}

TEST(ReportProgress, ConcurrentReportsLeaveOneWholeValue) {
  auto status = std::make_shared<SharedStatus>(Checking{});
  GuiContext gui(1.0f, [] {});
  std::vector<std::thread> threads;
  for (std::uint64_t t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // Both numbers of a report are equal and unique to its thread and step: thread 3 ends with
      // 3002000 of 3002000.
      for (std::uint64_t i = 1; i <= 2000; ++i) report_progress(*status, gui, t * 1000000 + i, t * 1000000 + i);
    });
  }
  for (auto& thread : threads) thread.join();
  const Status last = status->read([](const Status& s) { return s; });
  const auto* downloading = std::get_if<Downloading>(&last);
  ASSERT_NE(downloading, nullptr);
  EXPECT_EQ(downloading->done, downloading->total);  // never a mix of two reports
  // Each thread reports in ascending order, so whichever write comes last overall is its thread's
  // final one, with i = 2000.
  EXPECT_EQ(downloading->done % 1000000, 2000u);
}

}  // namespace
}  // namespace quellan
