#include "files/part_entry_posix.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/os_error.hpp"

namespace quellan {

namespace {

constexpr mode_t OWNER_ONLY = 0600;

// The permissions a new ".part" file is created with, before the umask.
mode_t creation_mode(FileMode mode) { return mode == FileMode::OwnerOnly ? OWNER_ONLY : 0666; }

bool ours_alone(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid();
}

}  // namespace

Result<int> create_part(const DirHandle& dir, const std::string& part, FileMode mode, int access) {
  const int flags = access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(dir.native_handle(), part.c_str(), flags, creation_mode(mode));
  if (fd < 0 && errno == EEXIST) {
    if (::unlinkat(dir.native_handle(), part.c_str(), 0) != 0 && errno != ENOENT) return os_error(errno);
    fd = ::openat(dir.native_handle(), part.c_str(), flags, creation_mode(mode));
  }
  if (fd < 0) return os_error(errno);
  return fd;
}

// An owner-only file only gets its owner's read and write back when the
// umask took them: it was created without any permission for others, and a
// narrowing here would come after a moment of being open.
Result<void> apply_mode(int fd, FileMode mode) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return os_error(errno);
  const mode_t bits = st.st_mode & 07777;
  const mode_t wanted = mode == FileMode::OwnerOnly    ? bits | OWNER_ONLY
                        : mode == FileMode::Executable ? bits | ((bits & 0444) >> 2)
                                                       : bits & ~mode_t{0111};
  if (wanted != bits && ::fchmod(fd, wanted) != 0) return os_error(errno);
  return {};
}

std::optional<LeftoverFile> open_leftover_part(const DirHandle& dir, const std::string& part) {
  struct stat st {};
  if (::fstatat(dir.native_handle(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !ours_alone(st)) {
    return std::nullopt;
  }
  // Non-blocking and checked again once open: something swapped in since
  // the look above is never written.
  const int fd = ::openat(dir.native_handle(), part.c_str(),
                          O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  if (::fstat(fd, &st) != 0 || !ours_alone(st)) {
    ::close(fd);
    return std::nullopt;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return LeftoverFile{fd, static_cast<std::uint64_t>(st.st_size)};
}

}  // namespace quellan
