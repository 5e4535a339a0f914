/*
 * Limits glibc malloc to two arenas where mallopt offers that setting.
 */
#include "install/allocator.hpp"

#include <malloc.h>

namespace quellan {

void limit_allocator_pools() {
#ifdef M_ARENA_MAX
  mallopt(M_ARENA_MAX, 2);
#endif
}

}  // namespace quellan
