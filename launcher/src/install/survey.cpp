#include "install/survey.hpp"

#include "files/file_reader.hpp"
#include "files/thread_pool.hpp"

namespace quellan {

namespace {

// Hashing is nearly all the survey costs on an installed game, so files are
// checked on several threads. A check only reads, so the work list is the one
// a check in list order would give.
constexpr unsigned SURVEY_THREADS = 8;

// current[i] = is_current(files[i], dir, locals[i]), each file checked once.
std::vector<char> check_all(std::span<const FileEntry> files, const DirHandle& dir,
                            std::span<const std::filesystem::path> locals) {
  std::vector<char> current(files.size(), 0);
  const auto check = [&](std::size_t i, unsigned) -> Result<void> {
    current[i] = is_current(files[i], dir, locals[i]) ? 1 : 0;
    return {};
  };
  // A check cannot fail, and a thread the system refuses only makes the
  // survey slower: the others (or this thread) check its files too.
  static_cast<void>(share_items(threads_for(SURVEY_THREADS, files.size()), files.size(), check));
  return current;
}

}  // namespace

bool is_current(const FileEntry& entry, const DirHandle& dir, const std::filesystem::path& local) {
  auto reader = dir.open_file(local);
  if (!reader) return false;
  const auto st = reader->status();
  // A size that differs settles it without reading the file.
  if (!st || st->size != entry.size) return false;
  // A program the player could not start is not current either; writing it
  // again takes its chunks from the file itself, so nothing is downloaded.
  if (entry.executable && !st->executable) return false;
  // One byte past the size shows a file that grew since it was looked at.
  const std::uint64_t limit = entry.size == UINT64_MAX ? entry.size : entry.size + 1;
  auto hashed = hash_content(*reader, limit);
  return hashed.ok() && hashed->size == entry.size && hashed->hash == entry.hash;
}

Result<std::vector<WorkItem>> survey(std::span<const FileEntry> files, const DirHandle& dir) {
  // Every path is formed and checked before any file is read.
  std::vector<std::filesystem::path> locals;
  locals.reserve(files.size());
  for (const FileEntry& entry : files) {
    auto local = entry.local_path({});
    if (!local) return std::move(local).error();
    locals.push_back(std::move(local).value());
  }
  const std::vector<char> current = check_all(files, dir, locals);
  std::vector<WorkItem> work;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!current[i]) work.push_back({&files[i], std::move(locals[i])});
  }
  return work;
}

}  // namespace quellan
