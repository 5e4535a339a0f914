/*
 * Compares two manifests in two passes: game files by path, then chunks by hash. Both passes work
 * on lookup tables that point into the manifests, while the returned ReleaseDiff is filled in
 * manifest order, so hash table order never shows in the result.
 */
#include "release_diff.hpp"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace quellan::site {

namespace {

// The first entry of each path.
std::unordered_map<std::string_view, const FileEntry*> by_path(const std::vector<FileEntry>& files) {
  // Keys and pointers refer to the entries of `files`, so the index must not outlive the manifest.
  // try_emplace leaves the first entry in place when a path repeats.
  std::unordered_map<std::string_view, const FileEntry*> index;
  for (const FileEntry& entry : files) index.try_emplace(entry.path, &entry);
  return index;
}

void add_chunk_ids(const FileEntry& entry, std::unordered_set<std::string_view>& ids) {
  for (const ChunkRef& chunk : entry.chunks) ids.insert(chunk.hash);
}

}  // namespace

ReleaseDiff diff_releases(const Manifest& old_release, const Manifest& new_release) {
  ReleaseDiff diff;
  const auto old_files = by_path(old_release.game);
  const auto new_files = by_path(new_release.game);
  for (const FileEntry& entry : new_release.game) {
    // Compares addresses, not content, so even an identical second entry is skipped and each path
    // counts once.
    if (new_files.at(entry.path) != &entry) continue;  // a repeated path
    const auto old_entry = old_files.find(entry.path);
    if (old_entry == old_files.end()) {
      diff.added.push_back({entry.path, 0, entry.size});
    } else if (*old_entry->second != entry) {
      diff.changed.push_back({entry.path, old_entry->second->size, entry.size});
    } else {
      diff.unchanged += 1;
    }
  }
  for (const FileEntry& entry : old_release.game) {
    // The same address test keeps a path repeated in the old manifest from being reported as
    // removed twice.
    if (old_files.at(entry.path) == &entry && !new_files.contains(entry.path)) {
      diff.removed.push_back({entry.path, entry.size, 0});
    }
  }
  diff.launcher_changed = old_release.launcher != new_release.launcher;
  diff.program_changed = old_release.executable != new_release.executable;

  // Holds the chunks of the whole old release, launcher included, so content that moves between
  // launcher and game is not counted as new.
  std::unordered_set<std::string_view> old_ids;
  add_chunk_ids(old_release.launcher, old_ids);
  for (const FileEntry& entry : old_release.game) add_chunk_ids(entry, old_ids);
  std::unordered_set<std::string_view> counted;
  const auto count_new = [&](const FileEntry& entry) {
    for (const ChunkRef& chunk : entry.chunks) {
      // insert().second is false for a chunk already counted: one that two new files share adds
      // its size once.
      if (old_ids.contains(chunk.hash) || !counted.insert(chunk.hash).second) continue;
      diff.new_chunks.push_back(chunk);
      diff.new_chunk_bytes += chunk.size;
    }
  };
  // The launcher goes first, which puts its chunks at the front of new_chunks.
  count_new(new_release.launcher);
  for (const FileEntry& entry : new_release.game) count_new(entry);
  return diff;
}

}  // namespace quellan::site
