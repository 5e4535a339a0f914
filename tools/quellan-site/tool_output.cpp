#include "tool_output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace quellan::site {

int report_failure(const EngineError& error) {
  std::fprintf(stderr, "quellan-site: %s\n", render_error(error).c_str());
  return 1;
}

int finish_output() {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  const int error_number = errno;
  return report_failure(EngineError::message(
      "cannot write the output: {} (os error {})",
      {std::strerror(error_number), std::to_string(error_number)}));
}

}  // namespace quellan::site
