#include "install/sync.hpp"

#include <system_error>

#include "files/os_error.hpp"
#include "install/assemble.hpp"
#include "install/chunk_download.hpp"
#include "install/chunk_sources.hpp"
#include "install/make_room.hpp"
#include "install/prune.hpp"
#include "install/survey.hpp"

namespace quellan {

namespace fs = std::filesystem;

namespace {

Result<void> create_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return os_error(ec.value());
  return {};
}

// Downloads what no other source supplied, reporting (0, total) first.
Result<void> download_needed(const NeededChunks& needed, const fs::path& staging,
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

Result<void> update_outdated(std::span<const WorkItem> work, const fs::path& staging,
                             const ExpectedPaths& expected, const Fetcher& fetcher,
                             const ProgressSink& progress) {
  if (auto made = create_dirs(staging); !made) return made;
  auto needed = needed_chunks(work, staging);
  if (!needed) return std::move(needed).error();
  if (auto salvaged = salvage(work, staging, *needed); !salvaged) return salvaged;
  if (auto downloaded = download_needed(*needed, staging, fetcher, progress); !downloaded) {
    return downloaded;
  }
  for (const WorkItem& item : work) {
    if (auto made = make_room(item, expected); !made) return made;
    if (auto assembled = assemble(item, staging); !assembled) return assembled;
  }
  std::error_code ec;
  fs::remove_all(staging, ec);
  if (ec) return os_error(ec.value());
  return {};
}

}  // namespace

Result<void> sync_files(const fs::path& dir, const fs::path& staging,
                        std::span<const FileEntry> files, const Fetcher& fetcher,
                        const ProgressSink& progress) {
  if (auto made = create_dirs(dir); !made) return made;
  auto work = survey(files, dir);
  if (!work) return std::move(work).error();
  // Cannot fail once the survey has accepted every path.
  auto expected = expected_paths(files, dir);
  if (!expected) return std::move(expected).error();
  if (!work->empty()) {
    if (auto updated = update_outdated(*work, staging, *expected, fetcher, progress); !updated) {
      return updated;
    }
  }
  return prune_dir(dir, *expected);
}

}  // namespace quellan
