// The manifest: the one document a site publishes per platform. It names the
// release, the launcher's own executable, every game file and the game's
// program; every file is described by its size, its BLAKE3 hash and the
// ordered chunks that make it up.
//
// Texts are kept exactly as decoded from JSON (no trimming, no case folding,
// no separator rewriting) and compared byte for byte. The JSON form is read
// by parse_manifest (manifest_json.hpp) and written by write_manifest
// (manifest_writer.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "patch/src/error.hpp"

namespace quellan {

// One chunk of a file: its id (BLAKE3 of its uncompressed bytes, 64 lower-case
// hex characters) and its uncompressed length.
struct ChunkRef {
  std::string hash;
  std::uint64_t size = 0;

  friend bool operator==(const ChunkRef&, const ChunkRef&) = default;
};

// One file below an install directory.
struct FileEntry {
  std::string path;         // relative, "/"-separated ("\" too on Windows)
  std::string hash;         // BLAKE3 of the whole file, 64 lower-case hex
  std::uint64_t size = 0;   // bytes
  bool executable = false;  // a program: given execute permission where that exists
  std::vector<ChunkRef> chunks;  // the file's content in order; empty for an empty file

  // The entry for a file with these bytes: hash, size and the chunks the
  // chunk rule cuts. Never fails.
  static FileEntry from_bytes(std::string path, std::span<const std::uint8_t> bytes,
                              bool executable);

  // Where this entry's file lives below `base`. Fails with "manifest path {}
  // leaves the install directory" unless `path` is a plain relative path.
  [[nodiscard]] Result<std::filesystem::path> local_path(const std::filesystem::path& base) const;

  friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

struct Manifest {
  std::string version;          // release label, not interpreted
  FileEntry launcher;           // the launcher executable, relative to the launcher directory
  std::vector<FileEntry> game;  // every game file, relative to the game directory
  std::string executable;       // the `path` of the game's program in `game`

  // The game's program: the first `game` entry whose path equals
  // `executable` byte for byte, or nullptr when there is none.
  [[nodiscard]] const FileEntry* program_entry() const;

  // The local path of the game's program below `game_dir`. Fails with
  // "manifest has no file {}" when no `game` entry has that path, or with the
  // path-safety error of FileEntry::local_path.
  [[nodiscard]] Result<std::filesystem::path> executable_path(
      const std::filesystem::path& game_dir) const;

  friend bool operator==(const Manifest&, const Manifest&) = default;
};

}  // namespace quellan
