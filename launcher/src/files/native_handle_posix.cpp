/*
 * Releases a descriptor with close(), passing over every negative value, not just NO_HANDLE.
 */
#include "files/native_handle.hpp"

#include <unistd.h>

namespace quellan {

void close_handle(NativeHandle handle) {
  if (handle >= 0) ::close(handle);
}

}  // namespace quellan
