#include "files/lock_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "files/os_error.hpp"

namespace quellan {

namespace {

constexpr mode_t OWNER_ONLY = 0600;
// O_NONBLOCK and O_NOCTTY: whatever stands at the name, opening it never
// waits and never makes it the process's terminal.
constexpr int OPEN_FLAGS = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
// How many times a lock file is opened again when another run replaced it,
// or is replacing it, meanwhile. A replacement takes a few system calls and
// happens once per lock file; the pause between tries lets it finish.
constexpr int ATTEMPTS = 20;
constexpr auto PAUSE = std::chrono::milliseconds(1);
// What open_once returns when the file at the name changed under it.
constexpr int AGAIN = NO_HANDLE;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` still leads to the open file `fd`.
Result<bool> still_named(int folder, const std::string& name, int fd) {
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) return os_error(errno);
  struct stat named {};
  if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return false;
    return os_error(errno);
  }
  return same_file(opened, named);
}

Result<bool> flock_now(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) return os_error(errno);
  }
  return true;
}

// What an open file found at a lock file's name is.
enum class Found {
  Ours,   // a regular file of this user's alone, with this one name
  Loose,  // this user's, but others may open it too, or it has another name
  Gone,   // no longer at its name: replaced or removed since it was opened
};

// Another user's file and anything but a regular file are refused. A file of
// ours with a second name (a copy of the install made with hard links, as
// backups do) is replaced like a loose one: its other name may lie where
// another user reaches it.
Result<Found> look_at(int fd, struct stat& st) {
  if (::fstat(fd, &st) != 0) return os_error(errno);
  if (!S_ISREG(st.st_mode)) return EngineError::wrap("not a regular file");
  if (st.st_nlink == 0) return Found::Gone;
  if (st.st_uid != ::geteuid()) return EngineError::message("the lock file belongs to another user");
  return (st.st_mode & 077) == 0 && st.st_nlink == 1 ? Found::Ours : Found::Loose;
}

// The loose file `loose` at `name` replaced by a new owner-only file, which
// comes back open and locked; AGAIN when another run is replacing it or has.
//
// The new file is made as NAME.new, and its lock is what lets one run at a
// time replace the lock file: the one that holds it renames it over the
// name only while the name still leads to the loose file, which no run
// ever holds. A lock file another run has put in place and holds is never
// replaced, and the run that put it there already holds its lock.
Result<int> replace_loose(int folder, const std::string& name, const struct stat& loose) {
  const std::string replacement = name + ".new";
  const int fd = ::openat(folder, replacement.c_str(), OPEN_FLAGS, OWNER_ONLY);
  if (fd < 0) return os_error(errno);
  const auto give_up = [&](Result<int> outcome) {
    ::close(fd);
    return outcome;
  };
  struct stat st {};
  const Result<Found> found = look_at(fd, st);
  if (!found) return give_up(found.error());
  if (*found == Found::Loose) ::unlinkat(folder, replacement.c_str(), 0);  // may have been opened by others
  if (*found != Found::Ours) return give_up(AGAIN);
  const Result<bool> taken = flock_now(fd);
  if (!taken) return give_up(taken.error());
  if (!*taken) return give_up(AGAIN);  // another run is replacing the lock file
  const Result<bool> current = still_named(folder, replacement, fd);
  if (!current) return give_up(current.error());
  if (!*current) return give_up(AGAIN);  // another run has just put it in place

  struct stat named {};
  if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(named, loose)) {
    if (::renameat(folder, replacement.c_str(), folder, name.c_str()) != 0) {
      const int error = errno;
      ::unlinkat(folder, replacement.c_str(), 0);
      return give_up(os_error(error));
    }
    return fd;
  }
  ::unlinkat(folder, replacement.c_str(), 0);
  return give_up(AGAIN);
}

// The lock file at `name`, created owner-only when missing, or AGAIN.
Result<int> open_once(int folder, const std::string& name) {
  const int fd = ::openat(folder, name.c_str(), OPEN_FLAGS, OWNER_ONLY);
  if (fd < 0) return os_error(errno);
  struct stat st {};
  const Result<Found> found = look_at(fd, st);
  if (found && *found == Found::Ours) return fd;
  ::close(fd);
  if (!found) return found.error();
  if (*found == Found::Gone) return AGAIN;
  return replace_loose(folder, name, st);
}

Result<int> open_checked(int folder, const std::string& name) {
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(PAUSE);
    Result<int> fd = open_once(folder, name);
    if (!fd || *fd != AGAIN) return fd;
  }
  return EngineError::message("the lock file keeps being replaced");
}

}  // namespace

Result<LockFile> LockFile::open(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  const int folder = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return os_error(errno);
  const std::string name = path.filename().string();
  Result<int> fd = open_checked(folder, name);
  if (!fd) {
    ::close(folder);
    return std::move(fd).error();
  }
  return LockFile(*fd, folder, name);
}

Result<LockFile> LockFile::open(const DirHandle& folder, const std::string& name) {
  const int own_folder = ::fcntl(folder.native_handle(), F_DUPFD_CLOEXEC, 0);
  if (own_folder < 0) return os_error(errno);
  Result<int> fd = open_checked(own_folder, name);
  if (!fd) {
    ::close(own_folder);
    return std::move(fd).error();
  }
  return LockFile(*fd, own_folder, name);
}

Result<bool> LockFile::try_lock() {
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    const Result<bool> taken = flock_now(handle_);
    if (!taken) return taken;
    const Result<bool> current = still_named(folder_, name_, handle_);
    if (!current) return current;
    if (*current) return taken;
    // Replaced since it was opened: what this run holds, or found held, is
    // no longer the lock. Let go of it and take the one the name leads to.
    Result<int> reopened = open_checked(folder_, name_);
    if (!reopened) return std::move(reopened).error();
    ::close(std::exchange(handle_, *reopened));
  }
  return EngineError::message("the lock file keeps being replaced");
}

}  // namespace quellan
