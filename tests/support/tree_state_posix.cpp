/*
 * Walks a directory tree and takes each entry's state from lstat, which reports on a symbolic link
 * itself and not on its target.
 */
#include <sys/stat.h>

#include <stdexcept>

#include "tree_state.hpp"

namespace quellan::testing {

namespace fs = std::filesystem;

std::map<std::string, EntryState> tree_state(const fs::path& root) {
  std::map<std::string, EntryState> states;
  if (!fs::exists(root)) return states;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) throw std::runtime_error("lstat " + it->path().string());
    // Seconds and nanoseconds are joined into one count: 2 s and 5 ns give 2000000005. The mode
    // keeps the file type bits beside the permissions.
    states[fs::relative(it->path(), root).generic_string()] = EntryState{
        S_ISDIR(st.st_mode), static_cast<std::uint64_t>(st.st_size), st.st_ino,
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
        static_cast<std::uint32_t>(st.st_mode)};
  }
  return states;
}

}  // namespace quellan::testing
