#include "game_files.hpp"

namespace quellan::site {

// Windows keeps no execute bit, so a folder there says nothing about which
// files are programs: none is, except the ones publish marks itself (the
// game's program and the launcher).
bool publishes_as_executable(const EntryStatus&) { return false; }

}  // namespace quellan::site
