/*
 * Prints failures to stderr and returns 1 for them, 0 for success.
 */
#include "tool_output.hpp"

#include <cerrno>
#include <cstdio>

#include "files/os_error.hpp"

namespace quellan::site {

int report_failure(const EngineError& error) {
  std::fprintf(stderr, "quellan-site: %s\n", render_error(error).c_str());
  return 1;
}

int finish_output() {
  // Buffered text may reach the system only here, so a full disk can first show up in this flush.
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  return report_failure(os_error(errno).with_context("cannot write the output"));
}

}  // namespace quellan::site
