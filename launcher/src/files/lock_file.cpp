/*
 * Lets go of a lock's handles, or moves them to another LockFile, alike on every platform.
 */
#include "files/lock_file.hpp"

#include <utility>

namespace quellan {

void LockFile::release() {
  // Each handle is swapped for NO_HANDLE as it is closed, so a second call finds nothing to close.
  close_handle(std::exchange(handle_, NO_HANDLE));
  close_handle(std::exchange(folder_, NO_HANDLE));
}

LockFile::LockFile(LockFile&& other) noexcept
    : handle_(std::exchange(other.handle_, NO_HANDLE)),
      folder_(std::exchange(other.folder_, NO_HANDLE)),
      name_(std::move(other.name_)) {}

}  // namespace quellan
