/*
 * Supplies the wording for each kind of manifest problem. manifest_message picks a template by
 * kind, and the caller fills its placeholders: the JSON reader does so for exceeded counts, the
 * path functions for refused or unlisted paths. Since values are passed by position, reordering
 * the placeholders of a row means reordering the values at its callers too.
 */
#include "patch/src/manifest_messages.hpp"

namespace quellan {

std::string_view manifest_message(ManifestProblemKind kind) {
  switch (kind) {
    case ManifestProblemKind::PathLeavesInstall:
      return "manifest path {} leaves the install directory";
    case ManifestProblemKind::PathNamesFolder:
      return "manifest path {} names a folder, not a file";
    case ManifestProblemKind::PathNamesSameFile:
      return "manifest path {} names the same file as {}";
    case ManifestProblemKind::FileIsAlsoFolder:
      return "manifest path {} is a file and also a folder of {}";
    case ManifestProblemKind::ProgramNotListed:
      return "manifest has no file {}";
    case ManifestProblemKind::ProgramIsAScript:
      return "manifest names {} as the game, which Windows would run through cmd.exe";
    case ManifestProblemKind::ChunkIdMalformed:
      return "chunk id {} is not 64 lower-case hexadecimal characters";
    case ManifestProblemKind::ChunkTooLarge:
      return "chunk {} is listed with {} bytes, more than the largest chunk ({})";
    case ManifestProblemKind::ChunkSumDiffers:
      return "its chunks add up to {} bytes, its size is {}";
    case ManifestProblemKind::PathInTheWayOfTemporary:
      return "manifest path {} is in the way of the temporary file of {}";
    case ManifestProblemKind::PathTooLong:
      return "manifest path {} is longer than {} bytes";
    case ManifestProblemKind::PathTooDeep:
      return "manifest path {} has more than {} components";
    // With the limit of 1'000'000, the reader's message begins "more than 1000000 game files in
    // the manifest".
    case ManifestProblemKind::TooManyGameFiles:
      return "more than {} game files in the manifest";
    case ManifestProblemKind::TooManyFileChunks:
      return "more than {} chunks in one file";
    case ManifestProblemKind::TooManyChunks:
      return "more than {} chunks in the manifest";
  }
  // Every enumerator returns above, so only a value cast from outside the enum gets here.
  return "manifest problem {}";
}

}  // namespace quellan
