// The manifest operations that turn manifest paths into local paths.
#include "patch/src/manifest.hpp"
#include "patch/src/path_safety.hpp"

namespace quellan {

Result<std::filesystem::path> FileEntry::local_path(const std::filesystem::path& base) const {
  return join_manifest_path(base, path);
}

Result<std::filesystem::path> Manifest::executable_path(
    const std::filesystem::path& game_dir) const {
  for (const FileEntry& entry : game) {
    if (entry.path == executable) return entry.local_path(game_dir);
  }
  return EngineError::message("manifest has no file {}", {executable});
}

}  // namespace quellan
