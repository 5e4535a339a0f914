/*
 * Implements FileReader over POSIX descriptors. Both ways of opening give a close-on-exec
 * descriptor that the reader then owns. Reading goes through pread at the reader's own offset,
 * which leaves the descriptor's shared position alone except on a pipe.
 */
#include "files/file_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/os_error.hpp"
#include "files/stat_status_posix.hpp"

namespace quellan {

Result<FileReader> FileReader::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  return FileReader(fd);
}

Result<FileReader> FileReader::open_regular(const std::filesystem::path& path) {
  const auto not_regular = [] { return EngineError::wrap("not a regular file"); };
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return os_error(errno);
  if (!S_ISREG(st.st_mode)) return not_regular();
  // Non-blocking and looked at again once open, in case something else was
  // swapped in meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return not_regular();
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return FileReader(fd);
}

Result<EntryStatus> FileReader::status() const {
  struct stat st {};
  if (::fstat(handle_, &st) != 0) return os_error(errno);
  return entry_status_of(st);
}

Result<std::size_t> FileReader::read(std::span<std::uint8_t> into) {
  std::size_t filled = 0;
  // pread may return less than asked before the end, so it is repeated until the span is full or
  // it returns 0: 10 bytes wanted may come as 6 and then 4. read_whole_file relies on this.
  while (filled < into.size()) {
    void* const at = into.data() + filled;
    const std::size_t want = into.size() - filled;
    ssize_t n = ::pread(handle_, at, want, static_cast<off_t>(offset_));
    // A pipe has no offsets: it is read as it comes.
    if (n < 0 && errno == ESPIPE) n = ::read(handle_, at, want);
    if (n < 0) {
      // A signal came before any byte did: filled and offset_ are unchanged, so the same read is
      // simply tried again.
      if (errno == EINTR) continue;
      // Bytes already filled by this call go unreported here, though offset_ has moved past them.
      return os_error(errno);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
    offset_ += static_cast<std::uint64_t>(n);
  }
  return filled;
}

}  // namespace quellan
