// Everything in a parsed manifest that a launcher of one platform would
// refuse, or could never finish installing, found at once and without
// touching the disk. The publisher runs it before it writes a manifest and
// the site verifier on every manifest it reads, so the three can never
// disagree about what a launcher accepts: each rule is the launcher's own
// predicate (is_plain_relative_path, Manifest::program_entry, is_chunk_id,
// is_chunk_size) and each text a row of manifest_messages.hpp.
//
// The problems:
//  - a path that leaves the install directory under the platform's rules;
//  - a path that names a folder (empty, or ending in a separator or ".");
//    the file would be renamed over its own folder and never installs;
//  - two game paths that name one file (the same components once the
//    platform's separators, empty and "." components are read as the
//    launcher reads them): each run would write both and one would always
//    be outdated;
//  - a game path that is a file and also a folder of another game path: the
//    launcher cannot create the folder and fails every run;
//  - an `executable` no game entry has;
//  - a chunk id that is not 64 lower-case hexadecimal characters;
//  - a chunk listed longer than the largest chunk;
//  - an entry whose chunk sizes do not add up to its size (summed without
//    wrapping at 2^64).
// A "\" in a Windows path is not a problem: the Windows launcher reads it
// as a separator, which is the manifest's own business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "patch/src/manifest.hpp"
#include "patch/src/manifest_messages.hpp"
#include "patch/src/platform.hpp"

namespace quellan {

// The part of a manifest a problem is about.
enum class ManifestField : std::uint8_t { Executable, Launcher, Game };

struct ManifestProblem {
  ManifestProblemKind kind = ManifestProblemKind::PathLeavesInstall;
  ManifestField field = ManifestField::Executable;
  std::size_t entry = 0;             // index in `game`, for ManifestField::Game
  std::optional<std::size_t> chunk;  // index in the entry's chunks, for a chunk's problem
  std::vector<std::string> texts;    // the message's placeholders, in order

  friend bool operator==(const ManifestProblem&, const ManifestProblem&) = default;
};

// Every problem of `manifest` for a launcher of `platform`, in manifest
// order: the `executable` first (the one problem about the manifest as a
// whole), then the launcher entry, then each game entry in list order;
// within an entry its path, then its chunks in order (a chunk's id before
// its size), then the sum of its chunk sizes. Empty for a manifest the
// launcher accepts.
[[nodiscard]] std::vector<ManifestProblem> check_manifest(const Manifest& manifest,
                                                          Platform platform);

// The problem's line: its kind's template filled with its texts.
[[nodiscard]] std::string render_problem(const ManifestProblem& problem);

// The entry a problem is about, or nullptr for a problem of the `executable`
// field. `manifest` is the one the problem was found in.
[[nodiscard]] const FileEntry* problem_entry(const Manifest& manifest,
                                             const ManifestProblem& problem);

}  // namespace quellan
