// The manifest operations that turn manifest paths into local paths.
#include "patch/src/manifest.hpp"
#include "patch/src/manifest_messages.hpp"
#include "patch/src/path_safety.hpp"

namespace quellan {

Result<std::filesystem::path> FileEntry::local_path(const std::filesystem::path& base) const {
  return join_manifest_path(base, path);
}

// Compares bytes exactly, so a difference in case or separator is no match. The pointer refers
// into `game` and dangles once that vector reallocates or the manifest is destroyed.
const FileEntry* Manifest::program_entry() const {
  for (const FileEntry& entry : game) {
    if (entry.path == executable) return &entry;
  }
  return nullptr;
}

Result<std::filesystem::path> Manifest::executable_path(
    const std::filesystem::path& game_dir) const {
  // A listed program can still fail here, when local_path refuses its path.
  if (const FileEntry* program = program_entry()) return program->local_path(game_dir);
  return EngineError::message(manifest_message(ManifestProblemKind::ProgramNotListed),
                              {executable});
}

}  // namespace quellan
