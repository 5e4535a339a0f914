/*
 * Measures free room through the folder's open descriptor, so no path is looked up again.
 */
#include "files/disk_space.hpp"

#include <sys/statvfs.h>

#include <cerrno>

#include "files/os_error.hpp"

namespace quellan {

Result<DiskSpace> disk_space(const DirHandle& dir) {
  struct statvfs vfs {};
  if (::fstatvfs(dir.native_handle(), &vfs) != 0) return os_error(errno);
  // f_bavail counts units of f_frsize bytes, not f_bsize: 1000 of them at 4096 make 4096000 bytes
  // free.
  const std::uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  return DiskSpace{static_cast<std::uint64_t>(vfs.f_bavail) * unit, unit};
}

}  // namespace quellan
