#include "install/survey.hpp"

#include <algorithm>

#include "files/file_reader.hpp"
#include "files/thread_pool.hpp"

namespace quellan {

namespace {

// Hashing is nearly all the survey costs on an installed game, so files are
// checked on several threads. A check only reads, so the list is the one a
// check in list order would give.
constexpr unsigned HASH_THREADS = 8;

// Whether the file at `local` may be current: a regular file of the entry's
// size (and, for a program, runnable by its owner).
bool right_size(const FileEntry& entry, const DirHandle& dir, const std::filesystem::path& local) {
  auto reader = dir.open_file(local);
  if (!reader) return false;
  const auto st = reader->status();
  if (!st || st->size != entry.size) return false;
  // A program the player could not start is not current either; writing it
  // again takes its chunks from the file itself, so nothing is downloaded.
  return !entry.executable || st->executable;
}

bool content_matches(const FileEntry& entry, const DirHandle& dir, const std::filesystem::path& local) {
  auto reader = dir.open_file(local);
  if (!reader) return false;
  // One byte past the size shows a file that grew since it was looked at.
  const std::uint64_t limit = entry.size == UINT64_MAX ? entry.size : entry.size + 1;
  auto hashed = hash_content(*reader, limit);
  return hashed.ok() && hashed->size == entry.size && hashed->hash == entry.hash;
}

}  // namespace

Result<FirstLook> look_at(std::span<const FileEntry> files, const DirHandle& dir) {
  // Every path is formed and checked before any file is looked at.
  std::vector<WorkItem> items;
  items.reserve(files.size());
  for (const FileEntry& entry : files) {
    auto local = entry.local_path({});
    if (!local) return std::move(local).error();
    items.push_back({&entry, std::move(local).value()});
  }
  FirstLook look;
  for (WorkItem& item : items) {
    auto& list = right_size(*item.entry, dir, item.local) ? look.to_hash : look.outdated;
    list.push_back(std::move(item));
  }
  return look;
}

std::vector<WorkItem> not_matching(std::span<const WorkItem> to_hash, const DirHandle& dir) {
  std::vector<char> matches(to_hash.size(), 0);
  const auto check = [&](std::size_t i, unsigned) -> Result<void> {
    matches[i] = content_matches(*to_hash[i].entry, dir, to_hash[i].local) ? 1 : 0;
    return {};
  };
  // A check cannot fail, and a thread the system refuses only makes the
  // hashing slower: the others (or this thread) check its files too.
  static_cast<void>(share_items(threads_for(HASH_THREADS, to_hash.size()), to_hash.size(), check));
  std::vector<WorkItem> differ;
  for (std::size_t i = 0; i < to_hash.size(); ++i) {
    if (!matches[i]) differ.push_back(to_hash[i]);
  }
  return differ;
}

bool is_current(const FileEntry& entry, const DirHandle& dir, const std::filesystem::path& local) {
  return right_size(entry, dir, local) && content_matches(entry, dir, local);
}

Result<std::vector<WorkItem>> survey(std::span<const FileEntry> files, const DirHandle& dir) {
  auto look = look_at(files, dir);
  if (!look) return std::move(look).error();
  std::vector<WorkItem> work = std::move(look->outdated);
  for (WorkItem& item : not_matching(look->to_hash, dir)) work.push_back(std::move(item));
  // In list order: both lists keep it, and entries are elements of `files`.
  std::sort(work.begin(), work.end(), [](const WorkItem& a, const WorkItem& b) { return a.entry < b.entry; });
  return work;
}

}  // namespace quellan
