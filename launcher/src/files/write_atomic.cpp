#include "files/write_atomic.hpp"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/os_error.hpp"

namespace quellan {

namespace {

constexpr std::string_view PART_SUFFIX = ".part";

constexpr mode_t OWNER_ONLY = 0600;

// The permissions a new ".part" file is created with, before the umask.
mode_t creation_mode(FileMode mode) { return mode == FileMode::OwnerOnly ? OWNER_ONLY : 0666; }

// Execute permission wherever read permission is given, or none at all. An
// owner-only file only gets its owner's read and write back when the umask
// took them: it was created without any permission for others, and a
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

// Creates `part` in `dir` as a new file. A leftover entry of that name is
// removed first rather than opened: its permissions, a link it may be or
// another name it may share its content with would otherwise carry the write
// elsewhere.
Result<int> create_part(const DirHandle& dir, const std::string& part, FileMode mode) {
  constexpr int FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(dir.fd(), part.c_str(), FLAGS, creation_mode(mode));
  if (fd < 0 && errno == EEXIST) {
    if (::unlinkat(dir.fd(), part.c_str(), 0) != 0 && errno != ENOENT) return os_error(errno);
    fd = ::openat(dir.fd(), part.c_str(), FLAGS, creation_mode(mode));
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

AtomicWriter::AtomicWriter(DirHandle dir, std::string target, std::string part, int fd,
                           DirectorySync sync)
    : dir_(std::move(dir)), target_(std::move(target)), part_(std::move(part)), fd_(fd), sync_(sync) {}

AtomicWriter::AtomicWriter(AtomicWriter&& other) noexcept
    : dir_(std::move(other.dir_)),
      target_(std::move(other.target_)),
      part_(std::move(other.part_)),
      fd_(std::exchange(other.fd_, -1)),
      sync_(other.sync_),
      flushed_(other.flushed_) {}

AtomicWriter& AtomicWriter::operator=(AtomicWriter&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) discard();
    dir_ = std::move(other.dir_);
    target_ = std::move(other.target_);
    part_ = std::move(other.part_);
    fd_ = std::exchange(other.fd_, -1);
    sync_ = other.sync_;
    flushed_ = other.flushed_;
  }
  return *this;
}

// A writer given up on, by a failure or by its owner, leaves no ".part"
// behind: a failed write on a full disk must not keep the space it took.
AtomicWriter::~AtomicWriter() {
  if (fd_ >= 0) discard();
}

Result<AtomicWriter> AtomicWriter::create(const std::filesystem::path& path, FileMode mode,
                                          DirectorySync sync) {
  auto dir = DirHandle::open_root(path.parent_path());
  if (!dir) return std::move(dir).error();
  return create(*dir, path.filename().string(), mode, sync);
}

Result<AtomicWriter> AtomicWriter::create(const DirHandle& dir, const std::string& name,
                                          FileMode mode, DirectorySync sync) {
  // No file name at all: the path names a folder, never a file to write.
  if (name.empty()) return os_error(ENOTDIR);
  auto own_dir = dir.duplicate();
  if (!own_dir) return std::move(own_dir).error();
  std::string part = name + std::string(PART_SUFFIX);
  auto fd = create_part(dir, part, mode);
  if (!fd) return std::move(fd).error();
  AtomicWriter writer(std::move(own_dir).value(), name, std::move(part), *fd, sync);
  if (auto moded = apply_mode(*fd, mode); !moded) return std::move(moded).error();
  return writer;
}

Result<void> AtomicWriter::write(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) flushed_ = false;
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

void AtomicWriter::start_writeback() {
  static_cast<void>(::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE));
}

Result<void> AtomicWriter::flush() {
  if (flushed_) return {};
  if (::fsync(fd_) != 0) return os_error(errno);
  flushed_ = true;
  return {};
}

Result<void> AtomicWriter::commit(IfExists if_exists, DataFlush data) {
  if (data == DataFlush::Before) {
    if (auto flushed = flush(); !flushed) return flushed;
  }
  if (if_exists == IfExists::Fail) {
    if (::renameat2(dir_.fd(), part_.c_str(), dir_.fd(), target_.c_str(), RENAME_NOREPLACE) != 0) {
      const int error = errno;
      discard();
      return os_error(error);
    }
  } else if (auto renamed = dir_.rename(part_, target_); !renamed) {
    return renamed;
  }
  // The data was flushed above, or is never relied on, so a failing close
  // loses nothing.
  ::close(std::exchange(fd_, -1));
  if (sync_ == DirectorySync::Later || data == DataFlush::None) return {};
  return dir_.sync();
}

void AtomicWriter::discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  static_cast<void>(dir_.remove_entry(part_));
}

namespace {

Result<void> write_all(Result<AtomicWriter> writer, std::span<const std::uint8_t> bytes,
                       IfExists if_exists = IfExists::Replace, DataFlush flush = DataFlush::Before) {
  if (!writer) return std::move(writer).error();
  if (auto written = writer->write(bytes); !written) return written;
  return writer->commit(if_exists, flush);
}

}  // namespace

Result<void> write_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                          FileMode mode, DirectorySync sync, IfExists if_exists) {
  return write_all(AtomicWriter::create(path, mode, sync), bytes, if_exists);
}

Result<void> write_atomic(const DirHandle& dir, const std::string& name,
                          std::span<const std::uint8_t> bytes, FileMode mode, DirectorySync sync,
                          DataFlush flush) {
  return write_all(AtomicWriter::create(dir, name, mode, sync), bytes, IfExists::Replace, flush);
}

}  // namespace quellan
