// The per-user data directory an engine run uses, as far as a test can move
// or hide it. POSIX finds it through XDG_DATA_HOME and HOME; Windows asks for
// its local application-data known folder, which no variable moves.
#pragma once

#include <filesystem>
#include <optional>

#include "scoped_environment.hpp"

namespace quellan::test {

// Points the data directory below `dir` where the platform allows it, for as
// long as `env` lives, and returns the data directory runs will now use:
// `dir`/quellan on POSIX, the system's own on Windows (a test then removes
// what it installed there).
[[nodiscard]] std::optional<std::filesystem::path> use_data_dir_below(ScopedEnvironment& env,
                                                                      const std::filesystem::path& dir);

// Leaves runs no data directory, for as long as `env` lives; false where the
// platform cannot (Windows).
[[nodiscard]] bool hide_data_dir(ScopedEnvironment& env);

}  // namespace quellan::test
