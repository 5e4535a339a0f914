// Process-wide allocator settings for programs that run update runs.
#pragma once

namespace quellan {

// Caps the C library's per-thread allocation pools. Eight download threads
// each holding a few MiB would otherwise keep eight pools of freed memory,
// which nearly doubles peak memory for no speed gain. Call once at start,
// before any thread exists.
void limit_allocator_pools();

}  // namespace quellan
