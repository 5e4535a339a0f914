// The operating system's own handle on an open file or folder, for the few
// callers that hand it to a system call of their own: a descriptor on POSIX
// systems, a HANDLE on Windows (spelled void* so that no system header is
// pulled in here).
#pragma once

namespace quellan {

#ifdef _WIN32
using NativeHandle = void*;
// Never a handle that an open gave (a failed CreateFileW's
// INVALID_HANDLE_VALUE is turned into an error, never kept).
inline constexpr NativeHandle NO_HANDLE = nullptr;
#else
using NativeHandle = int;
inline constexpr NativeHandle NO_HANDLE = -1;
#endif

// Closes `handle`, unless it is NO_HANDLE. A failing close is ignored: every
// write that matters was flushed and checked before.
void close_handle(NativeHandle handle);

}  // namespace quellan
