// The permissions a newly created file gets.
#pragma once

namespace quellan {

// On POSIX systems these are mode bits; Windows has no such bits, and a file
// there takes the access rules of its folder (below the per-user data folder:
// its owner's), so every mode creates the same plain file.
enum class FileMode {
  // 0666 less the umask, with no execute bit.
  Regular,
  // As Regular, with execute permission wherever read permission is given.
  Executable,
  // Readable and writable by its owner only (0600), whatever the umask.
  OwnerOnly,
};

}  // namespace quellan
