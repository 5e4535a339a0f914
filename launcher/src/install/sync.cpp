#include "install/sync.hpp"

#include "files/dir_handle.hpp"
#include "install/assemble_batches.hpp"
#include "install/chunk_download.hpp"
#include "install/chunk_sources.hpp"
#include "install/prune.hpp"
#include "install/survey.hpp"
#include "patch/src/path_text.hpp"

namespace quellan {

namespace fs = std::filesystem;

namespace {

// Downloads what no other source supplied, reporting (0, total) first.
Result<void> download_needed(const NeededChunks& needed, const DirHandle& staging,
                             const Fetcher& fetcher, const ProgressSink& progress) {
  std::vector<const ChunkRef*> chunks;
  chunks.reserve(needed.size());
  std::uint64_t total = 0;
  for (const auto& [id, chunk] : needed) {
    chunks.push_back(chunk);
    total += chunk->size;
  }
  progress(0, total);
  return download_chunks(std::move(chunks), staging, fetcher, progress, total);
}

// The install folder and what it needs of the tree around it.
struct Tree {
  const DirHandle& root;
  const DirHandle& dir;
  const fs::path& dir_path;
  const fs::path& staging;  // below the root
};

Result<void> update_outdated(std::span<const WorkItem> work, const Tree& tree,
                             const ExpectedPaths& expected, const Fetcher& fetcher,
                             const ProgressSink& progress) {
  auto staging = tree.root.open_dir(tree.staging, MissingDir::Create);
  if (!staging) return std::move(staging).error();
  auto needed = needed_chunks(work, *staging);
  if (!needed) return std::move(needed).error();
  if (auto salvaged = salvage(work, tree.dir, *staging, *needed); !salvaged) return salvaged;
  if (auto downloaded = download_needed(*needed, *staging, fetcher, progress); !downloaded) {
    return downloaded;
  }
  if (auto placed = assemble_in_batches(work, tree.dir, tree.dir_path, expected, *staging); !placed) {
    return placed;
  }
  return remove_tree_below(tree.root, tree.staging);
}

// `path` relative to `root`, which it must lie in.
Result<fs::path> below(const fs::path& root, const fs::path& path) {
  fs::path relative = path.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") {
    return EngineError::message("{} is not inside {}", {path_text(path), path_text(root)});
  }
  return relative;
}

}  // namespace

Result<void> sync_files(const fs::path& root, const fs::path& dir, const fs::path& staging,
                        std::span<const FileEntry> files, const Fetcher& fetcher,
                        const ProgressSink& progress) {
  auto dir_below = below(root, dir);
  if (!dir_below) return std::move(dir_below).error();
  auto staging_below = below(root, staging);
  if (!staging_below) return std::move(staging_below).error();
  auto top = DirHandle::open_root(root, MissingDir::Create);
  if (!top) return std::move(top).error();
  auto opened = top->open_dir(*dir_below, MissingDir::Create);
  if (!opened) return std::move(opened).error();
  auto work = survey(files, *opened);
  if (!work) return std::move(work).error();
  // Cannot fail once the survey has accepted every path.
  auto expected = expected_paths(files, dir);
  if (!expected) return std::move(expected).error();
  if (!work->empty()) {
    const Tree tree{*top, *opened, dir, *staging_below};
    if (auto updated = update_outdated(*work, tree, *expected, fetcher, progress); !updated) {
      return updated;
    }
  }
  return prune_dir(*opened, dir, *expected);
}

}  // namespace quellan
