#include "files/open_file_limit.hpp"

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace quellan {
namespace {

rlimit current() {
  rlimit limit{};
  EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  return limit;
}

// Raised to the hard limit for the process, put back for a program it starts.
TEST(OpenFileLimit, RaisedToTheHardLimitAndRestored) {
  rlimit start = current();
  if (start.rlim_max > 1024) {
    start.rlim_cur = 1024;  // the customary default, below the hard limit
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &start), 0);
  }
  raise_open_file_limit();
  EXPECT_EQ(current().rlim_cur, start.rlim_max);
  restore_open_file_limit();
  EXPECT_EQ(current().rlim_cur, start.rlim_cur);
  EXPECT_EQ(current().rlim_max, start.rlim_max);
}

}  // namespace
}  // namespace quellan
