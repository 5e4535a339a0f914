// Trees (crash_model.hpp) on disk: read from a folder (the snapshot taken
// before a run), written out as a fresh folder (a crash state to check).
// Only folders and regular files are kept; anything else in a snapshot is an
// error. Failures throw std::runtime_error: they are a broken set-up.
#pragma once

#include <filesystem>

#include "crash_model.hpp"

namespace quellan::power_loss {

// The bytes of a file, read in one piece.
[[nodiscard]] Bytes read_whole_file(const std::filesystem::path& path);

[[nodiscard]] Tree read_tree(const std::filesystem::path& dir);

// Creates `dir` (which must not exist) holding exactly `tree`.
void write_tree(const Tree& tree, const std::filesystem::path& dir);

}  // namespace quellan::power_loss
