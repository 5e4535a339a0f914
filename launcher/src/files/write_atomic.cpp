#include "files/write_atomic.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/os_error.hpp"

namespace quellan {

namespace {

constexpr std::string_view PART_SUFFIX = ".part";

// Execute permission wherever read permission is given, or none at all.
Result<void> apply_mode(int fd, FileMode mode) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return os_error(errno);
  const mode_t bits = st.st_mode & 07777;
  const mode_t wanted = mode == FileMode::Executable ? bits | ((bits & 0444) >> 2) : bits & ~mode_t{0111};
  if (wanted != bits && ::fchmod(fd, wanted) != 0) return os_error(errno);
  return {};
}

// Creates `part` as a new file. A leftover of an earlier write is removed
// first rather than truncated: its permissions (or a link it may be) would
// otherwise carry over to the target.
Result<int> create_part(const std::filesystem::path& part) {
  constexpr int FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
  int fd = ::open(part.c_str(), FLAGS, 0666);
  if (fd < 0 && errno == EEXIST) {
    if (::unlink(part.c_str()) != 0 && errno != ENOENT) return os_error(errno);
    fd = ::open(part.c_str(), FLAGS, 0666);
  }
  if (fd < 0) return os_error(errno);
  return fd;
}

}  // namespace

std::filesystem::path part_path(const std::filesystem::path& path) {
  std::filesystem::path part = path;
  part += PART_SUFFIX;
  return part;
}

bool is_part_name(std::string_view file_name) {
  return file_name.size() > PART_SUFFIX.size() && file_name.ends_with(PART_SUFFIX);
}

Result<void> sync_directory(const std::filesystem::path& directory) {
  const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  const int rc = ::fsync(fd);
  const int saved = errno;
  ::close(fd);
  if (rc != 0) return os_error(saved);
  return {};
}

AtomicWriter::AtomicWriter(std::filesystem::path target, std::filesystem::path part, int fd,
                           DirectorySync sync)
    : target_(std::move(target)), part_(std::move(part)), fd_(fd), sync_(sync) {}

AtomicWriter::AtomicWriter(AtomicWriter&& other) noexcept
    : target_(std::move(other.target_)),
      part_(std::move(other.part_)),
      fd_(std::exchange(other.fd_, -1)),
      sync_(other.sync_) {}

AtomicWriter& AtomicWriter::operator=(AtomicWriter&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    target_ = std::move(other.target_);
    part_ = std::move(other.part_);
    fd_ = std::exchange(other.fd_, -1);
    sync_ = other.sync_;
  }
  return *this;
}

AtomicWriter::~AtomicWriter() {
  if (fd_ >= 0) ::close(fd_);
}

Result<AtomicWriter> AtomicWriter::create(const std::filesystem::path& path, FileMode mode,
                                          DirectorySync sync) {
  std::filesystem::path part = part_path(path);
  auto fd = create_part(part);
  if (!fd) return std::move(fd).error();
  AtomicWriter writer(path, std::move(part), *fd, sync);
  if (auto moded = apply_mode(*fd, mode); !moded) return std::move(moded).error();
  return writer;
}

Result<void> AtomicWriter::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> AtomicWriter::commit() {
  if (::fsync(fd_) != 0) return os_error(errno);
  if (::rename(part_.c_str(), target_.c_str()) != 0) return os_error(errno);
  // The data was flushed above, so a failing close loses nothing.
  ::close(std::exchange(fd_, -1));
  if (sync_ == DirectorySync::Later) return {};
  return sync_directory(target_.parent_path());
}

Result<void> write_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                          FileMode mode, DirectorySync sync) {
  auto writer = AtomicWriter::create(path, mode, sync);
  if (!writer) return std::move(writer).error();
  if (auto written = writer->write(bytes); !written) return written;
  return writer->commit();
}

}  // namespace quellan
