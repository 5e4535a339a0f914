// A file-system recorder, for a program started with LD_PRELOAD pointing at
// this library. Every change the program makes below QUELLAN_RECORD_DIR (an
// existing directory) is appended to the log QUELLAN_RECORD_LOG, in the order
// the changes took effect: creations (open with O_CREAT, mkdir), writes with
// their offset and bytes, truncations, flushes of files and of directories,
// renames (with renameat2's flags), removals and mode changes. The record
// format is tests/reliability/power_loss/op_log_format.hpp; quellan-power-loss
// reads it. A restarted program (a launcher replacing itself) inherits the
// environment and appends to the same log.
//
// Covered: open, open64, openat, openat64, creat, creat64, mkdir, mkdirat,
// write, pwrite, pwrite64, writev, truncate, ftruncate (and 64-bit names),
// fsync, fdatasync, rename, renameat, renameat2, unlink, unlinkat, rmdir,
// remove, chmod, fchmod, fchmodat. Not covered (the engine makes none of
// these calls): pwritev, mmap writes, fallocate, copy_file_range, link,
// symlink, sync, syncfs; a program that does would be recorded incompletely.
//
// syscall(SYS_openat2, ...) fails with ENOSYS while recording, so that a
// program falls back to openat: an openat2 that created or truncated a file
// would otherwise go unseen. Every other system call passes through with six
// argument words, as glibc's own syscall() always loads six registers.
//
// A descriptor is mapped to its path when it is used, through
// /proc/self/fd (a file renamed while open is named by its new path; writes
// to a file that has no name left are not recorded: no crash can show them).
// One lock is held around each recorded call and its append, so the log's
// order is the order the calls took effect in, across threads.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "op_log_format.hpp"

#include "shim_calls.hpp"

namespace {

using quellan::shim::mode_argument;
using quellan::shim::next;

using quellan::power_loss::OpKind;
using quellan::power_loss::RecordHeader;

struct Settings {
  std::string root;  // the recorded directory's real path, no trailing "/"
  std::string log;
  bool active = false;
};

const Settings& settings() {
  static const Settings loaded = [] {
    Settings s;
    const char* dir = std::getenv("QUELLAN_RECORD_DIR");
    const char* log = std::getenv("QUELLAN_RECORD_LOG");
    if (dir == nullptr || log == nullptr) return s;
    char real[PATH_MAX];
    if (::realpath(dir, real) == nullptr) return s;
    s.root = real;
    if (s.root == "/") s.root.clear();
    s.log = log;
    s.active = true;
    return s;
  }();
  return loaded;
}

bool recording() { return settings().active; }

std::mutex& lock() {
  static std::mutex the_lock;
  return the_lock;
}

// `path` as plain names; ".." takes back the name before it.
std::string plain(std::string_view path) {
  std::vector<std::string_view> names;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.push_back(name);
  }
  std::string joined;
  for (const std::string_view name : names) {
    joined += '/';
    joined += name;
  }
  return joined;
}

// An absolute path relative to the recorded directory; nothing when it lies
// outside.
std::optional<std::string> relative(const std::string& absolute) {
  const std::string path = plain(absolute);
  const std::string& root = settings().root;
  if (path == root) return std::string();
  if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0 || path[root.size()] != '/')
    return std::nullopt;
  return path.substr(root.size() + 1);
}

std::optional<std::string> fd_target(int fd) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0 || target[0] != '/') return std::nullopt;
  return std::string(target, static_cast<std::size_t>(n));
}

// The path of what `fd` refers to, below the recorded directory; nothing for
// anything else, or for a file that has no name left.
std::optional<std::string> fd_path(int fd) {
  auto target = fd_target(fd);
  if (!target) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_nlink == 0) return std::nullopt;
  return relative(*target);
}

// A cheap first look, without the lock: could `fd` lie below the directory?
bool maybe_recorded(int fd) {
  if (!recording()) return false;
  auto target = fd_target(fd);
  return target && relative(*target).has_value();
}

// `path` (relative to `dirfd`) below the recorded directory.
std::optional<std::string> at_path(int dirfd, const char* path) {
  if (path == nullptr) return std::nullopt;
  if (path[0] == '/') return relative(path);
  std::string base;
  if (dirfd == AT_FDCWD) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return std::nullopt;
    base = cwd;
  } else {
    auto target = fd_target(dirfd);
    if (!target) return std::nullopt;
    base = *target;
  }
  return relative(base + "/" + path);
}

bool is_dir(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<struct stat> entry_at(int dirfd, const char* path) {
  struct stat st {};
  if (::fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return st;
}

struct Record {
  OpKind kind;
  std::string_view path;
  std::string_view path2 = {};
  std::int64_t offset = 0;
  std::uint64_t argument = 0;
  std::vector<iovec> data = {};
};

// Appends one record; the caller holds the lock. A record that cannot be
// appended ends the program: a log with a hole would model a different run.
void append(const Record& record) {
  static int log_fd = -1;
  static std::uint64_t sequence = 0;
  static pid_t owner = 0;
  using WriteFn = ssize_t (*)(int, const void*, std::size_t);
  static const auto real_write = next<WriteFn>("write");
  if (owner != ::getpid()) {  // a forked child starts its own numbering
    owner = ::getpid();
    sequence = 0;
    log_fd = next<int (*)(const char*, int, ...)>("open")(
        settings().log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
  std::size_t data_size = 0;
  for (const iovec& piece : record.data) data_size += piece.iov_len;
  RecordHeader header{};
  header.kind = record.kind;
  header.pid = static_cast<std::uint32_t>(owner);
  header.sequence = sequence++;
  header.offset = record.offset;
  header.argument = record.argument;
  header.path_size = record.path.size();
  header.path2_size = record.path2.size();
  header.data_size = data_size;
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.reserve(bytes.size() + record.path.size() + record.path2.size() + data_size);
  bytes.append(record.path);
  bytes.append(record.path2);
  for (const iovec& piece : record.data)
    bytes.append(static_cast<const char*>(piece.iov_base), piece.iov_len);
  std::string_view left(bytes);
  while (log_fd >= 0 && !left.empty()) {
    const ssize_t n = real_write(log_fd, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  if (!left.empty()) {
    static const char message[] = "fs recorder: cannot append to the log\n";
    real_write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(70);
  }
}

// Runs `call` under the lock.
template <class Call>
auto locked(Call call) {
  std::lock_guard<std::mutex> guard(lock());
  return call();
}

// The permission bits of what `fd` or `path` refers to now.
std::uint64_t mode_of(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_mode & 07777 : 0;
}

// An open that may create or truncate: records what it did. `at`: openat's
// form, with `dirfd`.
int recorded_open(const char* name, bool at, int dirfd, const char* path, int flags, mode_t mode) {
  const auto call = [&] {
    return at ? next<int (*)(int, const char*, int, ...)>(name)(dirfd, path, flags, mode)
              : next<int (*)(const char*, int, ...)>(name)(path, flags, mode);
  };
  const bool writes = (flags & (O_WRONLY | O_RDWR)) != 0;
  if (!recording() || ((flags & O_CREAT) == 0 && !((flags & O_TRUNC) != 0 && writes))) return call();
  return locked([&] {
    const auto where = at_path(dirfd, path);
    const bool existed = where && entry_at(dirfd, path).has_value();
    const int fd = call();
    if (fd < 0 || !where) return fd;
    const int saved = errno;
    if (!existed) {
      append({OpKind::Create, *where, {}, 0, mode_of(fd)});
    } else if ((flags & O_TRUNC) != 0 && writes) {
      if (auto named = fd_path(fd)) append({OpKind::Truncate, *named, {}, 0});
    }
    errno = saved;
    return fd;
  });
}

using WriteFn = ssize_t (*)(int, const void*, std::size_t);
using PwriteFn = ssize_t (*)(int, const void*, std::size_t, off_t);

ssize_t recorded_write(int fd, const void* data, std::size_t size) {
  static const auto real = next<WriteFn>("write");
  if (!maybe_recorded(fd)) return real(fd, data, size);
  return locked([&] {
    const auto path = fd_path(fd);
    const ssize_t n = real(fd, data, size);
    if (n > 0 && path) {
      const int saved = errno;
      const off_t end = ::lseek(fd, 0, SEEK_CUR);
      append({OpKind::Write, *path, {}, end - n, 0,
              {iovec{const_cast<void*>(data), static_cast<std::size_t>(n)}}});
      errno = saved;
    }
    return n;
  });
}

ssize_t recorded_pwrite(const char* name, int fd, const void* data, std::size_t size, off_t offset) {
  const auto real = next<PwriteFn>(name);
  if (!maybe_recorded(fd)) return real(fd, data, size, offset);
  return locked([&] {
    const auto path = fd_path(fd);
    const ssize_t n = real(fd, data, size, offset);
    if (n > 0 && path) {
      const int saved = errno;
      append({OpKind::Write, *path, {}, offset, 0,
              {iovec{const_cast<void*>(data), static_cast<std::size_t>(n)}}});
      errno = saved;
    }
    return n;
  });
}

int recorded_truncate_fd(const char* name, int fd, off_t length) {
  const auto real = next<int (*)(int, off_t)>(name);
  if (!maybe_recorded(fd)) return real(fd, length);
  return locked([&] {
    const auto path = fd_path(fd);
    const int rc = real(fd, length);
    if (rc == 0 && path) append({OpKind::Truncate, *path, {}, length});
    return rc;
  });
}

int recorded_truncate_path(const char* name, const char* path, off_t length) {
  const auto real = next<int (*)(const char*, off_t)>(name);
  if (!recording()) return real(path, length);
  return locked([&] {
    const auto where = at_path(AT_FDCWD, path);
    const int rc = real(path, length);
    if (rc == 0 && where) append({OpKind::Truncate, *where, {}, length});
    return rc;
  });
}

int recorded_flush(const char* name, int fd) {
  const auto real = next<int (*)(int)>(name);
  if (!maybe_recorded(fd)) return real(fd);
  return locked([&] {
    const auto path = fd_path(fd);
    const int rc = real(fd);
    if (rc == 0 && path) append({is_dir(fd) ? OpKind::FlushDir : OpKind::FlushFile, *path});
    return rc;
  });
}

int recorded_make_dir(int dirfd, const char* path, mode_t mode, bool at) {
  const auto call = [&] {
    return at ? next<int (*)(int, const char*, mode_t)>("mkdirat")(dirfd, path, mode)
              : next<int (*)(const char*, mode_t)>("mkdir")(path, mode);
  };
  if (!recording()) return call();
  return locked([&] {
    const auto where = at_path(dirfd, path);
    const int rc = call();
    if (rc == 0 && where) {
      const int saved = errno;
      const auto made = entry_at(dirfd, path);
      append({OpKind::MakeDir, *where, {}, 0, made ? made->st_mode & 07777 : mode});
      errno = saved;
    }
    return rc;
  });
}

template <class Call>
int recorded_rename(int from_dir, const char* from, int to_dir, const char* to, unsigned flags,
                    Call call) {
  if (!recording()) return call();
  return locked([&] {
    const auto source = at_path(from_dir, from);
    const auto target = at_path(to_dir, to);
    const int rc = call();
    if (rc != 0) return rc;
    const int saved = errno;
    if (source && target) {
      append({OpKind::Rename, *source, *target, 0, flags});
    } else if (source) {  // moved out: gone as far as the directory knows
      append({OpKind::Unlink, *source});
    } else if (target) {
      append({OpKind::Foreign, *target});
    }
    errno = saved;
    return rc;
  });
}

template <class Call>
int recorded_remove(int dirfd, const char* path, std::optional<bool> dir, Call call) {
  if (!recording()) return call();
  return locked([&] {
    const auto where = at_path(dirfd, path);
    // remove() takes either kind: look before it goes.
    if (!dir) {
      const auto st = entry_at(dirfd, path);
      dir = st && S_ISDIR(st->st_mode);
    }
    const int rc = call();
    if (rc == 0 && where) append({*dir ? OpKind::RemoveDir : OpKind::Unlink, *where});
    return rc;
  });
}

template <class Call>
int recorded_chmod_at(int dirfd, const char* path, mode_t mode, Call call) {
  if (!recording()) return call();
  return locked([&] {
    const auto where = at_path(dirfd, path);
    const int rc = call();
    if (rc == 0 && where) append({OpKind::ChangeMode, *where, {}, 0, mode});
    return rc;
  });
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return recorded_open("open", false, AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return recorded_open("open64", false, AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return recorded_open("openat", true, dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return recorded_open("openat64", true, dirfd, path, flags, mode);
}

int creat(const char* path, mode_t mode) { return open(path, O_CREAT | O_WRONLY | O_TRUNC, mode); }
int creat64(const char* path, mode_t mode) {
  return open64(path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

int mkdir(const char* path, mode_t mode) { return recorded_make_dir(AT_FDCWD, path, mode, false); }
int mkdirat(int dirfd, const char* path, mode_t mode) {
  return recorded_make_dir(dirfd, path, mode, true);
}

ssize_t write(int fd, const void* data, std::size_t size) { return recorded_write(fd, data, size); }

ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset) {
  return recorded_pwrite("pwrite", fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, std::size_t size, off_t offset) {
  return recorded_pwrite("pwrite64", fd, data, size, offset);
}

ssize_t writev(int fd, const iovec* pieces, int count) {
  static const auto real = next<ssize_t (*)(int, const iovec*, int)>("writev");
  if (!maybe_recorded(fd)) return real(fd, pieces, count);
  return locked([&] {
    const auto path = fd_path(fd);
    const ssize_t n = real(fd, pieces, count);
    if (n > 0 && path) {
      const int saved = errno;
      // Only the bytes that went out: the pieces cut to n.
      std::vector<iovec> written;
      auto left = static_cast<std::size_t>(n);
      for (int i = 0; i < count && left > 0; ++i) {
        written.push_back({pieces[i].iov_base, std::min(left, pieces[i].iov_len)});
        left -= written.back().iov_len;
      }
      const off_t end = ::lseek(fd, 0, SEEK_CUR);
      append({OpKind::Write, *path, {}, end - n, 0, std::move(written)});
      errno = saved;
    }
    return n;
  });
}

int ftruncate(int fd, off_t length) { return recorded_truncate_fd("ftruncate", fd, length); }
int ftruncate64(int fd, off_t length) { return recorded_truncate_fd("ftruncate64", fd, length); }
int truncate(const char* path, off_t length) { return recorded_truncate_path("truncate", path, length); }
int truncate64(const char* path, off_t length) {
  return recorded_truncate_path("truncate64", path, length);
}

int fsync(int fd) { return recorded_flush("fsync", fd); }
int fdatasync(int fd) { return recorded_flush("fdatasync", fd); }

int rename(const char* from, const char* to) {
  return recorded_rename(AT_FDCWD, from, AT_FDCWD, to, 0, [&] {
    return next<int (*)(const char*, const char*)>("rename")(from, to);
  });
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  return recorded_rename(from_dir, from, to_dir, to, 0, [&] {
    return next<int (*)(int, const char*, int, const char*)>("renameat")(from_dir, from, to_dir, to);
  });
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  return recorded_rename(from_dir, from, to_dir, to, flags, [&] {
    return next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(
        from_dir, from, to_dir, to, flags);
  });
}

int unlink(const char* path) {
  return recorded_remove(AT_FDCWD, path, false,
                         [&] { return next<int (*)(const char*)>("unlink")(path); });
}

int unlinkat(int dirfd, const char* path, int flags) {
  return recorded_remove(dirfd, path, (flags & AT_REMOVEDIR) != 0, [&] {
    return next<int (*)(int, const char*, int)>("unlinkat")(dirfd, path, flags);
  });
}

int rmdir(const char* path) {
  return recorded_remove(AT_FDCWD, path, true,
                         [&] { return next<int (*)(const char*)>("rmdir")(path); });
}

int remove(const char* path) {
  return recorded_remove(AT_FDCWD, path, std::nullopt,
                         [&] { return next<int (*)(const char*)>("remove")(path); });
}

int chmod(const char* path, mode_t mode) {
  return recorded_chmod_at(AT_FDCWD, path, mode,
                           [&] { return next<int (*)(const char*, mode_t)>("chmod")(path, mode); });
}

int fchmodat(int dirfd, const char* path, mode_t mode, int flags) {
  return recorded_chmod_at(dirfd, path, mode, [&] {
    return next<int (*)(int, const char*, mode_t, int)>("fchmodat")(dirfd, path, mode, flags);
  });
}

int fchmod(int fd, mode_t mode) {
  static const auto real = next<int (*)(int, mode_t)>("fchmod");
  if (!maybe_recorded(fd)) return real(fd, mode);
  return locked([&] {
    const auto path = fd_path(fd);
    const int rc = real(fd, mode);
    if (rc == 0 && path) append({OpKind::ChangeMode, *path, {}, 0, mode});
    return rc;
  });
}

long syscall(long number, ...) {
  if (number == SYS_openat2 && recording()) {
    errno = ENOSYS;
    return -1;
  }
  va_list args;
  va_start(args, number);
  long words[6];
  for (long& word : words) word = va_arg(args, long);
  va_end(args);
  static const auto real = next<long (*)(long, ...)>("syscall");
  return real(number, words[0], words[1], words[2], words[3], words[4], words[5]);
}

}  // extern "C"
