// Runs a piece of a test in a forked child process, for code that might blow
// up its memory, crash or hang: the child gets an address-space limit (except
// under AddressSanitizer, whose shadow memory needs a huge address space), the
// parent kills it at a deadline, and its peak resident size is measured.
//
// The child must only use what it built itself or what the parent built
// before forking and never touches again (servers keep running in the
// parent). It ends with _exit, so no destructor of the parent's objects runs
// in it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace quellan::testing {

struct IsolatedOutcome {
  bool timed_out = false;  // killed at the deadline
  int signal = 0;          // the signal that ended the child, 0 when it exited
  int exit_status = -1;    // the child's exit status when it exited
  std::string output;      // what `body` returned
  long peak_rss_kib = 0;   // the child's peak resident size

  // "finished", "timed out" or "killed by signal N", for failure messages.
  [[nodiscard]] std::string how_it_ended() const;
};

// True when this build runs under AddressSanitizer (no address-space limit then).
[[nodiscard]] bool built_with_address_sanitizer();

// Forks; the child lowers its address-space limit to its current size plus
// `headroom_bytes`, runs `body` and sends back what it returns. The parent
// waits at most `deadline`.
[[nodiscard]] IsolatedOutcome run_isolated(const std::function<std::string()>& body,
                                           std::chrono::milliseconds deadline,
                                           std::uint64_t headroom_bytes);

}  // namespace quellan::testing
