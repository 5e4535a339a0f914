// The promise an update keeps through any crash, checked on a crash state
// (crash_model.hpp): every file below a path holds its content from before
// the run or from after it, in full. A file may be missing only when one of
// the two did not have it (one the update adds, or one it drops). Other
// entries (".part" files, folders) are not judged.
#pragma once

#include <string>
#include <vector>

#include "crash_model.hpp"

namespace quellan::power_loss {

// What breaks the promise for the files at or below `path` in `state`, one
// line each; empty when it holds.
[[nodiscard]] std::vector<std::string> old_or_new(const Tree& before, const Tree& after,
                                                  const Tree& state, const std::string& path);

}  // namespace quellan::power_loss
