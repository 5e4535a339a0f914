/*
 * Moves a folder handle by leaving NO_HANDLE in the source, so a single object closes it, and
 * duplicates one by opening the empty path beneath it.
 */
#include "files/dir_handle.hpp"

#include <utility>

namespace quellan {

DirHandle::DirHandle(DirHandle&& other) noexcept : handle_(std::exchange(other.handle_, NO_HANDLE)) {}

DirHandle& DirHandle::operator=(DirHandle&& other) noexcept {
  if (this != &other) {
    close_handle(handle_);
    handle_ = std::exchange(other.handle_, NO_HANDLE);
  }
  return *this;
}

DirHandle::~DirHandle() { close_handle(handle_); }

Result<DirHandle> DirHandle::duplicate() const { return open_dir(std::filesystem::path()); }

}  // namespace quellan
