// What every LD_PRELOAD library of the reliability tests needs to stand in
// for a C library call: the call it replaces, and open's optional mode.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/types.h>

namespace quellan::shim {

// The next definition of `name` after this library's own: the real call.
template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// open's third argument, present only when the flags create a file.
inline mode_t mode_argument(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace quellan::shim
