#include "files/lock_file.hpp"

#include <utility>

namespace quellan {

void LockFile::release() { close_handle(std::exchange(handle_, NO_HANDLE)); }

LockFile::LockFile(LockFile&& other) noexcept : handle_(std::exchange(other.handle_, NO_HANDLE)) {}

}  // namespace quellan
