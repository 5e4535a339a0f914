/*
 * Gives a handle back through CloseHandle; a null one is skipped without a call.
 */
#include "files/native_handle.hpp"

#include <windows.h>

namespace quellan {

void close_handle(NativeHandle handle) {
  if (handle != NO_HANDLE) ::CloseHandle(handle);
}

}  // namespace quellan
