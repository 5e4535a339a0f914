#include "game_files.hpp"

namespace quellan::site {

// The owner's execute bit, as the game's files carry it.
bool publishes_as_executable(const EntryStatus& status) { return status.executable; }

}  // namespace quellan::site
