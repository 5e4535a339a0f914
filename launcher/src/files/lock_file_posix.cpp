#include "files/lock_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/os_error.hpp"

namespace quellan {

namespace {

// O_NONBLOCK: whatever stands at the path, opening it never waits.
constexpr int OPEN_FLAGS = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// The permissions a new lock file is created with, before the umask.
mode_t creation_mode(FileMode mode) { return mode == FileMode::OwnerOnly ? 0600 : 0666; }

}  // namespace

Result<LockFile> LockFile::open(const std::filesystem::path& path, FileMode mode) {
  const int fd = ::open(path.c_str(), OPEN_FLAGS, creation_mode(mode));
  if (fd < 0) return os_error(errno);
  return LockFile(fd);
}

Result<LockFile> LockFile::open(const DirHandle& folder, const std::string& name, FileMode mode) {
  const int fd = ::openat(folder.native_handle(), name.c_str(), OPEN_FLAGS, creation_mode(mode));
  if (fd < 0) return os_error(errno);
  return LockFile(fd);
}

Result<bool> LockFile::try_lock() {
  while (::flock(handle_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) return os_error(errno);
  }
  return true;
}

}  // namespace quellan
