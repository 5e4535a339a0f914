// Everything in a parsed manifest that a launcher of one platform would
// refuse, or could never finish installing, found at once and without
// touching the disk. The publisher runs it before it writes a manifest and
// the site verifier on every manifest it reads, so the three can never
// disagree about what a launcher accepts: each rule is the launcher's own
// predicate (is_plain_relative_path, Manifest::program_entry, is_chunk_id,
// is_chunk_size) and each text a row of manifest_messages.hpp.
//
// The problems:
//  - a path past the limits of manifest_limits.hpp (too long, too deep);
//  - a path that leaves the install directory under the platform's rules;
//  - a path that names a folder (empty, or ending in a separator or ".");
//    the file would be renamed over its own folder and never installs;
//  - two game paths that name one file (the same components once the
//    platform's separators, empty and "." components are read as the
//    launcher reads them): each run would write both and one would always
//    be outdated;
//  - a game path that is a file and also a folder of another game path: the
//    launcher cannot create the folder and fails every run;
//  - a game path that is, or lies below, another game path plus ".part": a
//    file is written under that temporary name and then renamed, which
//    would overwrite or remove the other listed file every run;
//  - more game files, or more chunks in one file or in all, than the limits;
//  - an `executable` no game entry has;
//  - for Windows, an `executable` ending in ".bat" or ".cmd" (any letter
//    case, trailing dots and spaces aside): Windows starts it through
//    cmd.exe, which would read the game's arguments as commands;
//  - a chunk id that is not 64 lower-case hexadecimal characters;
//  - a chunk listed longer than the largest chunk;
//  - an entry whose chunk sizes do not add up to its size (summed without
//    wrapping at 2^64).
// A "\" in a Windows path is not a problem: the Windows launcher reads it
// as a separator, which is the manifest's own business. Letter case counts,
// as everywhere in a manifest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "patch/src/manifest.hpp"
#include "patch/src/manifest_limits.hpp"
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
// order: the `executable` first, then the launcher entry, then each game
// entry in list order; within an entry first the file count when the entry
// is the first past it, then its path, then its chunks in order (for each,
// the chunk counts it passes, then its id, then its size), then the sum of
// its chunk sizes. Empty for a manifest the launcher accepts. `limits` is
// for tests of the counts that would take too much memory at their size.
[[nodiscard]] std::vector<ManifestProblem> check_manifest(
    const Manifest& manifest, Platform platform, const ManifestLimits& limits = MANIFEST_LIMITS);

// Whether a launcher installs the manifest's launcher entry: only the
// default site's launcher does; for every other site the entry is ignored.
enum class LauncherEntry : std::uint8_t { Ignored, Installed };

// The first problem of check_manifest that a launcher refuses the manifest
// for as soon as it has read it, before it writes anything: a path past the
// limits, naming a folder, naming another entry's file, or in the way of
// another entry's file; a count past the limits; chunk sizes that do not
// add up; a Windows game that cmd.exe would run. The other problems are found where the launcher meets them: a
// path that leaves the install directory when it is first joined, a
// malformed chunk id when an outdated file's chunks are looked up, a chunk
// too large when it is downloaded, the missing program after the files are
// in place. The launcher entry's own problems count only when it is
// installed. Nothing here touches the disk.
[[nodiscard]] Result<void> check_for_install(const Manifest& manifest, Platform platform,
                                             LauncherEntry launcher);

// The problem's line: its kind's template filled with its texts.
[[nodiscard]] std::string render_problem(const ManifestProblem& problem);

// The problem as one error: its line, behind the entry's path ("data/a:
// its chunks add up to ...") when the line does not name it, that is for a
// chunk's problem and for the sum of the chunks.
[[nodiscard]] EngineError problem_error(const Manifest& manifest, const ManifestProblem& problem);

// The entry a problem is about, or nullptr for a problem of the `executable`
// field. `manifest` is the one the problem was found in.
[[nodiscard]] const FileEntry* problem_entry(const Manifest& manifest,
                                             const ManifestProblem& problem);

}  // namespace quellan
