// The site's lock file: for the publisher alone (a web server's user, or any
// other, who could open it could hold it and stop every publish).
#include "site_lock.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "scratch_dir.hpp"

namespace quellan::site {
namespace {

namespace fs = std::filesystem;

TEST(SiteLockTest, LockFileIsForItsOwnerOnlyAndASecondTakeIsRefused) {
  const testing::ScratchDir site;
  const fs::path lock = site.path() / ".quellan-site.lock";
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "an earlier version's lock file, readable by all" : "no lock file yet");
    if (existing) {
      std::ofstream(lock) << "";
      fs::permissions(lock, fs::perms(0644));
    }
    Result<SiteLock> taken = SiteLock::take(site.path());
    ASSERT_TRUE(taken.ok()) << render_error(taken.error());
    struct stat st {};
    ASSERT_EQ(::lstat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600);

    const Result<SiteLock> second = SiteLock::take(site.path());
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(render_error(second.error()),
              "another quellan-site publish, sign or gc is working on " + site.path().string());
  }
}

}  // namespace
}  // namespace quellan::site
