// The files of a game directory as a publish sees them: every regular file
// below it, each with the path the manifest will give it ("/"-separated,
// relative to the directory). Links and other special files are refused
// rather than followed or skipped: a link would either publish something
// from outside the game or silently leave a file out of the release.
// Directories contribute only the files in them; an empty one is not
// published (the launcher removes empty directories it does not know).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/entry_status.hpp"
#include "patch/src/error.hpp"

namespace quellan::site {

struct GameFile {
  std::string manifest_path;        // relative, "/"-separated, UTF-8
  std::filesystem::path disk_path;  // where to read it
  std::uint64_t size = 0;           // when listed; the publish records what it reads
  // The file is a program: on POSIX systems, its owner's execute bit is
  // set; on Windows, which has no such bit, never (publish then marks only
  // the game's program and the launcher as programs).
  bool executable = false;
};

// Whether a file listed with `status` is published as a program (see
// GameFile::executable): the platform's rule.
[[nodiscard]] bool publishes_as_executable(const EntryStatus& status);

// Every regular file below `root`, sorted by manifest path, byte for byte.
// Fails when `root` is not a directory ("{root} is not a directory"), on
// the first link ("{path} is a symbolic link; publish takes regular files
// only"; on Windows any reparse point, a junction too), on any other file that is not regular ("{path} is not a regular
// file"), on a name that is not UTF-8 ("{path}: the file name is not valid
// UTF-8"), or with the system's text when a directory cannot be listed.
[[nodiscard]] Result<std::vector<GameFile>> list_game_files(const std::filesystem::path& root);

}  // namespace quellan::site
