#include "files/lock_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/os_error.hpp"

namespace quellan {

namespace {

// O_NONBLOCK: whatever stands at the path, opening it never waits.
constexpr int OPEN_FLAGS = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

}  // namespace

Result<LockFile> LockFile::open(const std::filesystem::path& path, mode_t mode) {
  const int fd = ::open(path.c_str(), OPEN_FLAGS, mode);
  if (fd < 0) return os_error(errno);
  return LockFile(fd);
}

Result<LockFile> LockFile::open(const DirHandle& folder, const std::string& name, mode_t mode) {
  const int fd = ::openat(folder.fd(), name.c_str(), OPEN_FLAGS, mode);
  if (fd < 0) return os_error(errno);
  return LockFile(fd);
}

Result<bool> LockFile::try_lock() {
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) return os_error(errno);
  }
  return true;
}

void LockFile::release() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

LockFile::LockFile(LockFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

}  // namespace quellan
