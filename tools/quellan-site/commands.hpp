// The subcommands of quellan-site. Each takes the arguments after its name
// and returns the process exit status: 0 success, 1 failure, 2 bad usage.
#pragma once

#include <span>
#include <string_view>

namespace quellan::site {

using Args = std::span<const std::string_view>;

struct Command {
  std::string_view name;
  std::string_view usage;  // arguments, shown after "quellan-site NAME"
  int (*run)(Args args);
};

// Prints "usage: quellan-site NAME USAGE" on standard error and returns 2.
int usage_error(const Command& command);

// One row of the dispatch table per subcommand, each run in its own file.
int run_chunks(Args args);
inline constexpr Command CHUNKS_COMMAND{"chunks", "FILE", run_chunks};
int run_hash(Args args);
inline constexpr Command HASH_COMMAND{"hash", "FILE", run_hash};
// check-manifest FILE: "ok" and 0 when FILE parses as a manifest, else the
// reader's message and 1.
int run_check_manifest(Args args);
inline constexpr Command CHECK_MANIFEST_COMMAND{"check-manifest", "FILE", run_check_manifest};

}  // namespace quellan::site
