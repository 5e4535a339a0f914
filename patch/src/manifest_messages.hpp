// Every message about what a manifest says (as opposed to how it is written,
// which json_messages.hpp holds), in one table: the launcher's own refusals
// ("manifest path {} leaves the install directory", "manifest has no file
// {}") and the other problems check_manifest finds. Each row is a template
// filled with fill_template(); no row has more than three placeholders.
#pragma once

#include <cstdint>
#include <string_view>

namespace quellan {

enum class ManifestProblemKind : std::uint8_t {
  // "manifest path {} leaves the install directory": {path}
  PathLeavesInstall,
  // "manifest path {} names a folder, not a file": {path}
  PathNamesFolder,
  // "manifest path {} names the same file as {}": {path}, {earlier path}
  PathNamesSameFile,
  // "manifest path {} is a file and also a folder of {}": {path}, {path below it}
  FileIsAlsoFolder,
  // "manifest has no file {}": {executable}
  ProgramNotListed,
  // "manifest names {} as the game, which Windows would run through cmd.exe":
  // {executable}
  ProgramIsAScript,
  // "chunk id {} is not 64 lower-case hexadecimal characters": {id}
  ChunkIdMalformed,
  // "chunk {} is listed with {} bytes, more than the largest chunk ({})":
  // {id}, {size}, {MAX_CHUNK_SIZE}
  ChunkTooLarge,
  // "its chunks add up to {} bytes, its size is {}": {sum}, {size}
  ChunkSumDiffers,
  // "manifest path {} is in the way of the temporary file of {}":
  // {path}, {the path whose "{}.part" it is or lies below}
  PathInTheWayOfTemporary,
  // "manifest path {} is longer than {} bytes": {the path's start and
  // "..."}, {ManifestLimits::path_bytes}
  PathTooLong,
  // "manifest path {} has more than {} components": {path},
  // {ManifestLimits::path_components}
  PathTooDeep,
  // "more than {} game files in the manifest": {ManifestLimits::game_files}
  TooManyGameFiles,
  // "more than {} chunks in one file": {ManifestLimits::file_chunks}
  TooManyFileChunks,
  // "more than {} chunks in the manifest": {ManifestLimits::manifest_chunks}
  TooManyChunks,
};

// The kind's template.
[[nodiscard]] std::string_view manifest_message(ManifestProblemKind kind);

}  // namespace quellan
