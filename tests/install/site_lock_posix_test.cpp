// The site lock against another process and against links (POSIX only:
// fork, flock, symbolic links).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "site_lock_fixture.hpp"

namespace quellan {
namespace {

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
