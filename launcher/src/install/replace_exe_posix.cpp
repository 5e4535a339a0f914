#include "install/replace_exe.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "files/file_reader.hpp"
#include "files/os_error.hpp"
#include "files/write_atomic.hpp"

namespace quellan {

namespace {


Result<void> make_executable(const FileReader& file) {
  struct stat st {};
  if (::fstat(file.native_handle(), &st) != 0) return os_error(errno);
  const mode_t bits = st.st_mode & 07777;
  if (::fchmod(file.native_handle(), bits | ((bits & 0444) >> 2)) != 0) return os_error(errno);
  return {};
}

std::string probe_name() {
  static std::atomic<std::uint64_t> count{0};
  return write_probe_name(static_cast<std::uint64_t>(::getpid()), count.fetch_add(1));
}

}  // namespace

bool can_replace_running_executable(const std::filesystem::path& running_exe) {
  if (!running_exe.has_parent_path()) return false;
  // A name taken by an earlier process of the same id that ended before it
  // removed its probe is skipped; a few tries are plenty.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::filesystem::path probe = running_exe.parent_path() / probe_name();
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

Result<void> replace_running_executable(const DirHandle& folder, const std::string& name,
                                        const std::filesystem::path& running_exe) {
  if (!running_exe.has_parent_path()) return EngineError::wrap("path has no parent");
  auto new_file = folder.open_file(name);
  if (!new_file) return std::move(new_file).error();
  if (auto made = make_executable(*new_file); !made) return made;
  // The running image keeps its inode; the path now names the new file.
  if (::renameat(folder.native_handle(), name.c_str(), AT_FDCWD, running_exe.c_str()) == 0) return {};
  if (errno != EXDEV) return os_error(errno);
  return write_executable_at(*new_file, running_exe);
}

}  // namespace quellan
