// A full disk, for a program started with LD_PRELOAD pointing at this
// library. Files opened for writing below QUELLAN_FULL_DIR (an absolute
// directory) share a budget of QUELLAN_FULL_AFTER bytes: a write that would go
// past it writes what still fits, and every later one fails with ENOSPC, as on
// a disk that has just filled up. Everything else is left alone.
//
// Only the calls the engine writes files with are covered: open, openat,
// creat, write, pwrite, writev and close (with their 64-bit names).
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "shim_calls.hpp"

namespace {

using quellan::shim::mode_argument;
using quellan::shim::next;

constexpr int MAX_TRACKED_FD = 4096;

// Which descriptors write below the directory; set at open, cleared at close.
std::atomic<bool> tracked[MAX_TRACKED_FD];
std::atomic<long long> budget_left{-1};  // -1: not read yet

struct Settings {
  std::string dir;  // with a trailing "/"
  long long budget = 0;
  bool active = false;
};

const Settings& settings() {
  static const Settings loaded = [] {
    Settings s;
    const char* dir = std::getenv("QUELLAN_FULL_DIR");
    const char* after = std::getenv("QUELLAN_FULL_AFTER");
    if (dir == nullptr || after == nullptr || dir[0] != '/') return s;
    s.dir = dir;
    if (s.dir.back() != '/') s.dir += '/';
    s.budget = std::atoll(after);
    s.active = true;
    return s;
  }();
  return loaded;
}

bool below_dir(int dirfd, const char* path) {
  const Settings& s = settings();
  if (!s.active || path == nullptr) return false;
  std::string full;
  if (path[0] == '/') {
    full = path;
  } else if (dirfd == AT_FDCWD) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return false;
    full = std::string(cwd) + "/" + path;
  } else {
    // Relative to an open directory: its path, as the kernel knows it.
    char dir[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
    const ssize_t n = ::readlink(link.c_str(), dir, sizeof dir - 1);
    if (n <= 0) return false;
    full = std::string(dir, static_cast<std::size_t>(n)) + "/" + path;
  }
  return full.compare(0, s.dir.size(), s.dir) == 0;
}

void note_open(int fd, int dirfd, const char* path, int flags) {
  if (fd < 0 || fd >= MAX_TRACKED_FD) return;
  tracked[fd] = (flags & (O_WRONLY | O_RDWR)) != 0 && below_dir(dirfd, path);
}

// How many of `wanted` bytes a write on `fd` may put on the disk now; -1 with
// errno ENOSPC when none.
ssize_t allowed(int fd, std::size_t wanted) {
  if (fd < 0 || fd >= MAX_TRACKED_FD || !tracked[fd]) return static_cast<ssize_t>(wanted);
  long long left = budget_left.load();
  if (left < 0) {
    long long unset = -1;
    budget_left.compare_exchange_strong(unset, settings().budget);
    left = budget_left.load();
  }
  for (;;) {
    if (left <= 0 && wanted > 0) {
      errno = ENOSPC;
      return -1;
    }
    const long long take = std::min<long long>(left, static_cast<long long>(wanted));
    if (budget_left.compare_exchange_weak(left, left - take)) return static_cast<ssize_t>(take);
  }
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  const int fd = next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
  note_open(fd, AT_FDCWD, path, flags);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  const int fd = next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
  note_open(fd, AT_FDCWD, path, flags);
  return fd;
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  const int fd = next<int (*)(int, const char*, int, ...)>("openat")(dirfd, path, flags, mode);
  note_open(fd, dirfd, path, flags);
  return fd;
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  const int fd = next<int (*)(int, const char*, int, ...)>("openat64")(dirfd, path, flags, mode);
  note_open(fd, dirfd, path, flags);
  return fd;
}

int creat(const char* path, mode_t mode) { return open(path, O_CREAT | O_WRONLY | O_TRUNC, mode); }
int creat64(const char* path, mode_t mode) {
  return open64(path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

int close(int fd) {
  if (fd >= 0 && fd < MAX_TRACKED_FD) tracked[fd] = false;
  return next<int (*)(int)>("close")(fd);
}

ssize_t write(int fd, const void* data, std::size_t size) {
  const ssize_t may = allowed(fd, size);
  if (may < 0) return -1;
  return next<ssize_t (*)(int, const void*, std::size_t)>("write")(fd, data,
                                                                   static_cast<std::size_t>(may));
}

ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset) {
  const ssize_t may = allowed(fd, size);
  if (may < 0) return -1;
  return next<ssize_t (*)(int, const void*, std::size_t, off_t)>("pwrite")(
      fd, data, static_cast<std::size_t>(may), offset);
}

ssize_t pwrite64(int fd, const void* data, std::size_t size, off_t offset) {
  const ssize_t may = allowed(fd, size);
  if (may < 0) return -1;
  return next<ssize_t (*)(int, const void*, std::size_t, off_t)>("pwrite64")(
      fd, data, static_cast<std::size_t>(may), offset);
}

ssize_t writev(int fd, const iovec* pieces, int count) {
  std::size_t total = 0;
  for (int i = 0; i < count; ++i) total += pieces[i].iov_len;
  const ssize_t may = allowed(fd, total);
  if (may < 0) return -1;
  // When only part fits, the pieces are cut to that much.
  std::vector<iovec> fitting;
  auto room = static_cast<std::size_t>(may);
  for (int i = 0; i < count && room > 0; ++i) {
    fitting.push_back({pieces[i].iov_base, std::min(room, pieces[i].iov_len)});
    room -= fitting.back().iov_len;
  }
  return next<ssize_t (*)(int, const iovec*, int)>("writev")(fd, fitting.data(),
                                                             static_cast<int>(fitting.size()));
}

}  // extern "C"
