// Runs a program as a child process under limits, for code that might blow up
// its memory, crash or hang: the child gets an address-space limit (except
// under Address- or ThreadSanitizer, whose shadow memory needs a huge address
// space), is killed at a deadline, and its peak resident size is measured.
//
// A fresh program rather than a fork of the test: a forked copy of a test
// with server threads running could inherit a lock one of them held.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace quellan::testing {

struct IsolatedOutcome {
  bool timed_out = false;  // killed at the deadline
  int signal = 0;          // the signal that ended the child, 0 when it exited
  int exit_status = -1;    // the child's exit status when it exited
  std::string output;      // what it wrote on standard output
  long peak_rss_kib = 0;   // the child's peak resident size

  // "timed out", "killed by signal N" or "finished with status N".
  [[nodiscard]] std::string how_it_ended() const;
};

// True when this build runs under Address- or ThreadSanitizer (no
// address-space limit then).
[[nodiscard]] bool built_with_a_sanitizer();

// Set-up done in the child between fork and exec: system calls only. Returns
// nullptr, or why it cannot be done here (the child then prints "skip: " and
// that text instead of running the program).
using ChildSetUp = const char* (*)(const char* argument);

// Runs `program` with `args`; the child's address space is limited to
// `address_space_bytes`. The test waits at most `deadline`.
[[nodiscard]] IsolatedOutcome run_isolated(const std::string& program,
                                           const std::vector<std::string>& args,
                                           std::chrono::milliseconds deadline,
                                           std::uint64_t address_space_bytes,
                                           ChildSetUp set_up = nullptr,
                                           const std::string& set_up_argument = {});

}  // namespace quellan::testing
