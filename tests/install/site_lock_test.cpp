// One update run per site at a time: the lock a run holds on its site's
// folder, what a second run sees meanwhile, and that the lock is gone once a
// run has ended.
#include "install/site_lock.hpp"

#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "seeded_bytes.hpp"
#include "tree_state.hpp"
#include "update_run_fixture.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::seeded_bytes;
using testing::SiteFiles;

const SiteFiles GAME = {
    {"bin/game", {seeded_bytes(400'000, 61), true}},
    {"data/a.pak", {seeded_bytes(300'000, 62), false}},
};

void expect_installed(const fs::path& game, const SiteFiles& files) {
  std::vector<std::string> listed;
  for (const auto& [path, file] : files) {
    EXPECT_EQ(testing::read_file(game / path), file.content) << path;
    listed.push_back(path);
  }
  std::vector<std::string> present;
  for (const std::string& entry : testing::tree(game)) {
    if (!entry.ends_with("/")) present.push_back(entry);
  }
  EXPECT_EQ(present, listed);
}

// Whether this process can take the lock at `path` right now (and lets go of it).
bool lock_is_free(const fs::path& path) {
  Result<LockFile> file = LockFile::open(path, FileMode::OwnerOnly);
  if (!file) return false;
  const Result<bool> taken = file->try_lock();
  return taken.ok() && *taken;
}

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

class SiteLockTest : public testing::UpdateRunTest {
 protected:
  fs::path lock_path() const { return site_folder(dirs_) / SITE_LOCK_FILE; }
  const ProgressSink quiet_ = [](std::uint64_t, std::uint64_t) {};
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

// A child process holds the lock (as another launcher would): the run fails
// at once before it writes anything; once that process has ended, a run works.
TEST_F(SiteLockTest, LockHeldByAnotherProcessFailsClearlyUntilItEnds) {
  site_.publish(GAME, "bin/game");
  const std::string path = lock_path().string();
  int locked[2];
  int finish[2];
  ASSERT_EQ(::pipe(locked), 0);
  ASSERT_EQ(::pipe(finish), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Async-signal-safe calls only: the test process has threads.
    ::close(locked[0]);
    ::close(finish[1]);  // or the read below never sees the end
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
    const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? '1' : '0';
    if (::write(locked[1], &held, 1) != 1) ::_exit(1);
    char done;
    while (::read(finish[0], &done, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  ::close(locked[1]);
  ::close(finish[0]);
  char held = '0';
  ASSERT_EQ(::read(locked[0], &held, 1), 1);
  ::close(locked[0]);
  ASSERT_EQ(held, '1');

  const std::size_t mark = site_.request_count();
  const Result<fs::path> refused = run();
  ::close(finish[1]);  // the other process ends, and its lock with it
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(render_error(refused.error()),
            "another launcher or quellan-update is updating this site; try again once it has finished");
  EXPECT_EQ(site_.paths_requested_since(mark), std::vector<std::string>{testing::ServedSite::manifest_path()});
  EXPECT_FALSE(fs::exists(dirs_.game));
  EXPECT_FALSE(fs::exists(dirs_.staging));

  const Result<fs::path> after = run();
  ASSERT_TRUE(after.ok()) << render_error(after.error());
  expect_installed(dirs_.game, GAME);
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

// A link put where the lock file belongs is refused, never followed.
TEST_F(SiteLockTest, LinkInPlaceOfTheLockFileIsNotFollowed) {
  site_.publish(GAME, "bin/game");
  const fs::path target = data_ / "elsewhere" / "file";
  fs::create_directories(target.parent_path());
  fs::create_symlink(target, lock_path());

  const Result<fs::path> refused = run();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(render_error(refused.error()),
            "cannot lock " + lock_path().string() + ": Too many levels of symbolic links (os error 40)");
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(dirs_.game));
}

// A link in place of the site's folder is replaced by a real folder, as the
// run's writes replace it; the lock file is never made in the link's target.
TEST_F(SiteLockTest, LinkInPlaceOfTheSitesFolderIsReplacedNotFollowed) {
  const fs::path outside = data_ / "elsewhere";
  fs::create_directories(outside);
  fs::create_directories(data_ / "sites");
  fs::create_symlink(outside, data_ / "sites" / "key");
  const InstallDirs dirs{data_ / "sites/key/game", data_ / "sites/key/staging", std::nullopt, data_.path()};

  Result<LockFile> lock = lock_site(dirs);
  ASSERT_TRUE(lock.ok()) << render_error(lock.error());
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fs::is_symlink(data_ / "sites" / "key"));
  EXPECT_TRUE(fs::is_regular_file(data_ / "sites/key" / SITE_LOCK_FILE));
}

}  // namespace
}  // namespace quellan
