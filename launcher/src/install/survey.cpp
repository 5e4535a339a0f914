#include <sys/stat.h>

#include "install/file_reader.hpp"
#include "install/sync_phases.hpp"

namespace quellan {

bool is_current(const FileEntry& entry, const std::filesystem::path& local) {
  struct stat st {};
  // A size that differs settles it without reading the file.
  if (::stat(local.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (static_cast<std::uint64_t>(st.st_size) != entry.size) return false;
  // A program the player could not start is not current either; writing it
  // again takes its chunks from the file itself, so nothing is downloaded.
  if (entry.executable && (st.st_mode & S_IXUSR) == 0) return false;
  auto hash = hash_file(local);
  return hash.ok() && *hash == entry.hash;
}

Result<std::vector<WorkItem>> survey(std::span<const FileEntry> files,
                                     const std::filesystem::path& dir) {
  std::vector<WorkItem> work;
  for (const FileEntry& entry : files) {
    auto local = entry.local_path(dir);
    if (!local) return std::move(local).error();
    if (!is_current(entry, *local)) work.push_back({&entry, std::move(local).value()});
  }
  return work;
}

}  // namespace quellan
