#include "site_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/os_error.hpp"

namespace quellan::site {

Result<SiteLock> SiteLock::take(const std::filesystem::path& site) {
  const std::filesystem::path path = site / ".quellan-site.lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return os_error(errno).with_context("cannot write " + path.string());
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error_number = errno;
    ::close(fd);
    if (error_number == EWOULDBLOCK) {
      return EngineError::message("another quellan-site publish or gc is working on {}",
                                  {site.string()});
    }
    return os_error(error_number).with_context("cannot lock " + path.string());
  }
  return SiteLock(fd);
}

SiteLock::SiteLock(SiteLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SiteLock::~SiteLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace quellan::site
