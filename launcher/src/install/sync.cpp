#include "install/sync.hpp"

#include <deque>

#include "files/dir_handle.hpp"
#include "install/chunk_board.hpp"
#include "install/chunk_download.hpp"
#include "install/disk_room.hpp"
#include "install/file_assembly.hpp"
#include "install/leftover_parts.hpp"
#include "install/place_files.hpp"
#include "install/prune.hpp"
#include "install/salvage.hpp"
#include "install/start_files.hpp"
#include "install/survey.hpp"
#include "patch/src/path_text.hpp"

namespace quellan {

namespace fs = std::filesystem;

namespace {

// The install folder and what it needs of the tree around it.
struct Tree {
  const DirHandle& root;
  const DirHandle& dir;
  const fs::path& dir_path;
};

// Downloads what no other source supplied, reporting (0, total) first.
Result<void> download_rest(ChunkBoard& board, std::deque<FileAssembly>& files, const Fetcher& fetcher,
                           const ProgressSink& progress) {
  const std::vector<NeededChunk> rest = board.take_rest();
  std::vector<const ChunkRef*> chunks;
  chunks.reserve(rest.size());
  std::uint64_t total = 0;
  for (const NeededChunk& needed : rest) {
    chunks.push_back(needed.chunk);
    total += needed.chunk->size;
  }
  progress(0, total);
  return download_chunks(chunks, fetcher, progress, total,
                         [&](std::size_t item, std::span<const std::uint8_t> bytes) {
                           return deliver(rest[item], bytes, files);
                         });
}

// Where each chunk comes from, in this order: a leftover ".part" that holds
// it where it goes; an outdated local file it is cut from; the site.
Result<void> fill_files(std::span<const WorkItem> work, const DirHandle& dir, ChunkBoard& board,
                        std::deque<FileAssembly>& files, const Fetcher& fetcher, const ProgressSink& progress) {
  if (auto found = take_from_leftover_parts(board, files); !found) return found;
  if (auto cut = salvage(work, dir, board, files); !cut) return cut;
  return download_rest(board, files, fetcher, progress);
}

// Every file verified, or the first in list order that is not. A file that
// does not match its entry keeps its ".part": every chunk in it is right,
// and the next run takes them from there.
Result<void> check_all(std::deque<FileAssembly>& files) {
  for (FileAssembly& file : files) {
    if (auto done = file.finished(); !done) return done;
  }
  return {};
}

Result<void> update_outdated(std::span<const WorkItem> work, const Tree& tree, const ExpectedPaths& expected,
                             const Fetcher& fetcher, const ProgressSink& progress) {
  auto board = ChunkBoard::build(work);
  if (!board) return std::move(board).error();
  if (auto room = check_disk_room(work, tree.dir, tree.dir_path); !room) return room;
  auto files = start_files(work, tree.dir, tree.dir_path, expected);
  if (!files) return std::move(files).error();
  if (auto filled = fill_files(work, tree.dir, *board, *files, fetcher, progress); !filled) return filled;
  if (auto checked = check_all(*files); !checked) return checked;
  return place_files(*files);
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
    const Tree tree{*top, *opened, dir};
    if (auto updated = update_outdated(*work, tree, *expected, fetcher, progress); !updated) {
      return updated;
    }
  }
  if (auto pruned = prune_dir(*opened, dir, *expected); !pruned) return pruned;
  // Launchers before this one kept chunks there; nothing uses them now.
  return remove_tree_below(*top, *staging_below);
}

}  // namespace quellan
