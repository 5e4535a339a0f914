/*
 * Raises the soft RLIMIT_NOFILE to the hard limit and can later put the found value back, which
 * the two functions share through a pair of atomics.
 */
#include "files/open_file_limit.hpp"

#include <sys/resource.h>

#include <atomic>

namespace quellan {

namespace {

// The soft limit found at start, once it was raised.
std::atomic<rlim_t> original{RLIM_INFINITY};
std::atomic<bool> raised{false};

}  // namespace

void raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  const rlim_t found = limit.rlim_cur;
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  // Stored before the flag, so a thread that reads raised as true also sees the found limit.
  original.store(found);
  raised.store(true);
}

void restore_open_file_limit() {
  rlimit limit{};
  if (!raised.load() || ::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = original.load();
  static_cast<void>(::setrlimit(RLIMIT_NOFILE, &limit));
}

}  // namespace quellan
