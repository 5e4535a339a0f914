// The files of an update on their way in, for the tests of the engine's
// chunk sources (FileAssembly, ChunkBoard, leftover parts, salvage): entries
// made of chosen chunks, their board, a temporary install folder, and the
// ".part" files start_files opens in it. A set-up that cannot be made is a broken test,
// not an outcome to check: such failures throw std::runtime_error.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/write_atomic.hpp"
#include "install/chunk_board.hpp"
#include "install/file_assembly.hpp"
#include "install/prune.hpp"
#include "install/start_files.hpp"
#include "install/survey.hpp"
#include "open_folder.hpp"
#include "patch/src/chunk/chunk_id.hpp"
#include "temp_dir.hpp"
#include "test_site.hpp"

namespace quellan::testing {

inline Bytes joined(const std::vector<Bytes>& pieces) {
  Bytes whole;
  for (const Bytes& piece : pieces) whole.insert(whole.end(), piece.begin(), piece.end());
  return whole;
}

// The entry of a file made of `pieces`, each one chunk, in order. Unlike
// FileEntry::from_bytes, any cut can be had: chunks of a few bytes, or one
// chunk several times in a file.
inline FileEntry entry_of_pieces(std::string path, const std::vector<Bytes>& pieces) {
  FileEntry entry;
  entry.path = std::move(path);
  for (const Bytes& piece : pieces) entry.chunks.push_back({chunk_id(piece), piece.size()});
  const Bytes whole = joined(pieces);
  entry.size = whole.size();
  entry.hash = chunk_id(whole);
  return entry;
}

// Every entry outdated, each at its manifest path. The entries must outlive
// the list and stay where they are.
inline std::vector<WorkItem> work_for(const std::vector<FileEntry>& entries) {
  std::vector<WorkItem> work;
  for (const FileEntry& entry : entries) work.push_back({&entry, entry.path});
  return work;
}

// Puts `entries` on `board` as files numbered from `first_file` on, and
// returns what ChunkBoard::add does.
inline std::vector<HeldChunk> add_to(ChunkBoard& board, const std::vector<FileEntry>& entries,
                                     std::size_t first_file = 0) {
  auto held = board.add(work_for(entries), first_file);
  if (!held) throw std::runtime_error(render_error(held.error()));
  return std::move(held).value();
}

// A test's install folder, open.
class InstallFolder {
 public:
  [[nodiscard]] const std::filesystem::path& path() const { return tmp_.path(); }
  [[nodiscard]] const DirHandle& dir() const { return dir_; }

  // The assemblies of `entries` as start_files makes them: each file's
  // ".part" opened at its size, a leftover one resumed.
  std::deque<FileAssembly> start(const std::vector<FileEntry>& entries) const {
    auto expected = expected_paths(entries, path());
    if (!expected) throw std::runtime_error(render_error(expected.error()));
    std::deque<FileAssembly> files;
    if (auto started = start_files(work_for(entries), dir_, path(), *expected, files); !started) {
      throw std::runtime_error(render_error(started.error()));
    }
    return files;
  }

  // The bytes of the ".part" of the file at `local`.
  [[nodiscard]] Bytes part_bytes(const std::filesystem::path& local) const {
    return read_file(part_path(path() / local));
  }
  // Leaves `content` as the ".part" of the file at `local`, as an
  // interrupted run would.
  void leave_part(const std::filesystem::path& local, const Bytes& content) const {
    write_file(part_path(path() / local), content);
  }

 private:
  TempDir tmp_;
  DirHandle dir_ = open_folder(tmp_.path());
};

}  // namespace quellan::testing
