// One update run per site at a time: the lock a run holds on its site's
// folder, what a second run sees meanwhile, and that the lock is gone once a
// run has ended (site_lock_posix_test: another process, links).
#include "install/site_lock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "seeded_bytes.hpp"
#include "site_lock_fixture.hpp"

namespace quellan {
namespace {

using namespace std::chrono_literals;
using testing::seeded_bytes;
using testing::SiteFiles;

// Opened once by one thread, waited for by others. The server's answer
// threads share it by owner (std::shared_ptr): the test learns that they are
// done only through the socket, which ThreadSanitizer cannot see, so nothing
// they touch may be destroyed with the test's own locals.
class Gate {
 public:
  void open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  // True once open; false when `timeout` passed first.
  bool wait_for(std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    return opened_.wait_for(lock, timeout, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// A second run on the same folders while the first downloads (two launchers
// in one process, each with its own open of the lock file) fails at once and
// writes nothing; the first finishes the install whole.
TEST_F(SiteLockTest, SecondRunAtOnceFailsClearlyAndTheFirstFinishesWhole) {
  // Every chunk answer waits for `go`, so the first run holds the lock and
  // writes nothing while the second one tries.
  const Manifest manifest = site_.publish(GAME, "bin/game");
  const auto requested = std::make_shared<Gate>();
  const auto go = std::make_shared<Gate>();
  for (const std::string& id : testing::distinct_chunks(manifest.game)) {
    const testing::Bytes payload = testing::read_file(site_.chunk_file(id));
    site_.server().answer("/download/chunks/" + id,
                          [requested, go, body = std::string(payload.begin(), payload.end())](
                              const httplib::Request&, httplib::Response& response) {
                            requested->open();
                            go->wait_for(60s);
                            response.set_content(body, "application/octet-stream");
                          });
  }

  std::optional<Result<fs::path>> first;
  std::thread first_run([&] { first.emplace(perform_update(dirs_, fetcher_, quiet_, ReleaseTrust::none())); });
  const bool downloading = requested->wait_for(60s);
  const auto staged_before = testing::tree_state(dirs_.staging);
  const Fetcher second_fetcher(Site::from_text(site_.url()));
  const Result<fs::path> second = perform_update(dirs_, second_fetcher, quiet_, ReleaseTrust::none());
  const auto staged_after = testing::tree_state(dirs_.staging);
  go->open();
  first_run.join();

  ASSERT_TRUE(downloading) << "the first run never asked for a chunk";
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(render_error(second.error()),
            "another launcher or quellan-update is updating this site; try again once it has finished");
  EXPECT_EQ(staged_after, staged_before);  // the second run wrote nothing
  ASSERT_TRUE(first.has_value() && first->ok()) << render_error(first->error());
  EXPECT_EQ(first->value(), dirs_.game / "bin/game");
  expect_installed(dirs_.game, GAME);
  EXPECT_FALSE(fs::exists(dirs_.staging));
}

// The lock file lies beside the game folder: a run that prunes leaves it, and
// it is never part of the game. Every run, failed or not, lets go of it.
TEST_F(SiteLockTest, LockFileOutlivesPruningAndEveryRunReleasesIt) {
  SiteFiles more = GAME;
  more["data/b.pak"] = {seeded_bytes(50'000, 63), false};
  site_.publish(more, "bin/game");
  ASSERT_TRUE(run().ok());
  EXPECT_TRUE(fs::is_regular_file(lock_path()));
  EXPECT_TRUE(lock_is_free(lock_path()));

  site_.publish(GAME, "bin/game");  // data/b.pak is pruned
  testing::write_file(dirs_.game / "stray.txt", testing::to_bytes("unlisted"));
  ASSERT_TRUE(run().ok());
  expect_installed(dirs_.game, GAME);
  EXPECT_TRUE(fs::is_regular_file(lock_path()));
  EXPECT_TRUE(lock_is_free(lock_path()));

  const Manifest broken = site_.publish(more, "bin/game");
  fs::remove(site_.chunk_file(broken.game[2].chunks[0].hash));  // data/b.pak's
  ASSERT_FALSE(run().ok());
  EXPECT_TRUE(lock_is_free(lock_path()));
}

}  // namespace
}  // namespace quellan
