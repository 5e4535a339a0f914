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
    case ManifestProblemKind::ChunkIdMalformed:
      return "chunk id {} is not 64 lower-case hexadecimal characters";
    case ManifestProblemKind::ChunkTooLarge:
      return "chunk {} is listed with {} bytes, more than the largest chunk ({})";
    case ManifestProblemKind::ChunkSumDiffers:
      return "its chunks add up to {} bytes, its size is {}";
  }
  return "manifest problem {}";
}

}  // namespace quellan
