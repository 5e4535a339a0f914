#include "install/sync.hpp"

#include <deque>

#include "files/dir_handle.hpp"
#include "files/thread_pool.hpp"
#include "install/chunk_board.hpp"
#include "install/chunk_download.hpp"
#include "install/disk_room.hpp"
#include "install/file_assembly.hpp"
#include "install/held_chunks.hpp"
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
  const DirHandle& dir;
  const fs::path& dir_path;
  const ExpectedPaths& expected;
};

// What a run is writing: the files on their way in, numbered in the order
// they joined, and the chunks they need.
struct Update {
  std::vector<WorkItem> work;
  std::deque<FileAssembly> files;
  ChunkBoard board;
};

// Takes `group` into the update: checks that everything fits, opens each
// file's ".part", then fills in what the local sources hold, in this order:
// a leftover ".part" that holds a chunk where it goes; a file already being
// written that holds it; an outdated local file it is cut from. What is
// still needed afterwards is downloaded for all groups at once.
Result<void> take_in(std::vector<WorkItem> group, Update& update, const Tree& tree) {
  const std::size_t first = update.files.size();
  auto held = update.board.add(group, first);
  if (!held) return std::move(held).error();
  update.work.insert(update.work.end(), group.begin(), group.end());
  // Every file of the run so far: their ".part"s already take what they hold.
  if (auto room = check_disk_room(update.work, tree.dir, tree.dir_path); !room) return room;
  if (auto started = start_files(group, tree.dir, tree.dir_path, tree.expected, update.files); !started) {
    return started;
  }
  if (auto found = take_from_leftover_parts(update.board, update.files, first); !found) return found;
  if (auto copied = copy_held_chunks(*held, update.board, update.files); !copied) return copied;
  return salvage(group, tree.dir, update.board, update.files);
}

// Downloads what no other source supplied, reporting (0, total) first.
Result<void> download_rest(Update& update, const Fetcher& fetcher, const ProgressSink& progress) {
  const std::vector<NeededChunk> rest = update.board.take_rest();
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
                           return deliver(rest[item], bytes, update.files);
                         });
}

// Every file verified, or the first that is not. A file that does not match
// its entry keeps its ".part": every chunk in it is right, and the next run
// takes them from there.
Result<void> check_all(std::deque<FileAssembly>& files) {
  for (FileAssembly& file : files) {
    if (auto done = file.finished(); !done) return done;
  }
  return {};
}

// Whether the disk would hold every file that may be outdated.
bool room_for_all(const FirstLook& look, const Tree& tree) {
  std::vector<WorkItem> all = look.outdated;
  all.insert(all.end(), look.to_hash.begin(), look.to_hash.end());
  return check_disk_room(all, tree.dir, tree.dir_path).ok();
}

// The files found outdated at a glance are started on while the files of
// the right size are hashed; those whose content differs join them after.
// Only when the disk could not hold every file of the right size too is the
// hashing done first: an update that does not fit is refused before it
// writes anything.
Result<void> update_outdated(FirstLook look, const Tree& tree, const Fetcher& fetcher,
                             const ProgressSink& progress) {
  Update update;
  std::vector<WorkItem> differ;
  const auto hash = [&](unsigned) { differ = not_matching(look.to_hash, tree.dir); };
  // Nothing to start on while hashing (an install that may be up to date):
  // no overlap, and no look at the disk's room for files that may be current.
  const bool overlap = !look.outdated.empty() && !look.to_hash.empty() && room_for_all(look, tree);
  {
    // Joined when it goes out of scope, on a failure too.
    ThreadPool hashing(overlap ? 1 : 0, hash);
    // Not to overlap, or no thread to be had: the hashing is done first, here.
    if (!look.to_hash.empty() && hashing.started() == 0) {
      hash(0);
      look.outdated.insert(look.outdated.end(), differ.begin(), differ.end());
      differ.clear();
    }
    if (!look.outdated.empty()) {
      if (auto taken = take_in(std::move(look.outdated), update, tree); !taken) return taken;
    }
  }
  if (!differ.empty()) {
    if (auto taken = take_in(std::move(differ), update, tree); !taken) return taken;
  }
  if (update.files.empty()) return {};
  if (auto filled = download_rest(update, fetcher, progress); !filled) return filled;
  if (auto checked = check_all(update.files); !checked) return checked;
  return place_files(update.files);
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
  auto look = look_at(files, *opened);
  if (!look) return std::move(look).error();
  // Cannot fail once every path has been accepted.
  auto expected = expected_paths(files, dir);
  if (!expected) return std::move(expected).error();
  const Tree tree{*opened, dir, *expected};
  if (auto updated = update_outdated(std::move(look).value(), tree, fetcher, progress); !updated) {
    return updated;
  }
  if (auto pruned = prune_dir(*opened, dir, *expected); !pruned) return pruned;
  // Launchers before this one kept chunks there; nothing uses them now.
  return remove_tree_below(*top, *staging_below);
}

}  // namespace quellan
