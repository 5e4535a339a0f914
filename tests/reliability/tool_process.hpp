// Runs a program of the build (quellan-update) as a child process with extra
// environment variables, and collects what it printed.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace quellan::testing {

struct ToolOutcome {
  bool timed_out = false;  // killed at the deadline
  int exit_status = -1;    // -1 when it did not exit normally
  std::string out;
  std::string err;

  // The last line of standard error, without its line break.
  [[nodiscard]] std::string last_error_line() const;
};

// Starts `program` with `args` and this process's environment changed by
// `environment`, and waits for it at most `deadline`.
[[nodiscard]] ToolOutcome run_tool(const std::string& program, const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& environment,
                                   std::chrono::seconds deadline = std::chrono::seconds(120));

}  // namespace quellan::testing
