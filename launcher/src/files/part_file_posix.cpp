/*
 * The POSIX half of the positioned writer, built on descriptors relative to the open folder. open
 * takes up a leftover or creates a new ".part", sets its length and records its device and inode.
 * Transfers then go straight to their offsets, and flush closes the descriptor when done. commit
 * has reopen compare the recorded identity before the rename if the file was closed.
 */
#include "files/part_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "files/os_error.hpp"
#include "files/part_entry_posix.hpp"
#include "files/write_atomic.hpp"

namespace quellan {

Result<PartFile> PartFile::open(std::shared_ptr<const DirHandle> dir, const std::string& name,
                                std::uint64_t size, FileMode mode, LeftoverPart leftover) {
  // No file name at all: the path names a folder, never a file to write.
  if (name.empty()) return os_error(ENOTDIR);
  const std::string part = part_name(name);
  std::uint64_t kept = 0;
  int fd = -1;
  if (leftover == LeftoverPart::Resume) {
    if (auto found = open_leftover_part(*dir, part)) {
      fd = found->fd;
      // Capped because the file is cut to size below: a leftover of 300 bytes for a size of 200
      // keeps 200, one of 50 keeps 50 and the rest is extended with zeros.
      kept = std::min(found->size, size);
    }
  }
  if (fd < 0) {
    auto created = create_part(*dir, part, mode, O_RDWR);
    if (!created) return std::move(created).error();
    fd = *created;
  }
  // From here the object owns fd, so the error returns below close it through the destructor and
  // leave the ".part" in place. dir has been moved from and must not be used any more.
  PartFile file(std::move(dir), name, fd, size, kept);
  if (auto moded = apply_mode(fd, mode); !moded) return std::move(moded).error();
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return os_error(errno);
  auto identity = file.identity_of_open();
  if (!identity) return std::move(identity).error();
  // reopen compares against this, so it has to be set before the file is first released.
  file.identity_ = *identity;
  return file;
}

Result<void> PartFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) const {
  if (auto fits = check_range(offset, bytes.size(), Access::Write); !fits) return fits;
  // pwrite may take fewer bytes than asked, so the loop goes on with the rest: if 4 of 10 bytes at
  // offset 100 are written, 6 remain for offset 104. It leaves the shared file position alone,
  // which lets threads use one descriptor.
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(file_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

Result<void> PartFile::read_at(std::uint64_t offset, std::span<std::uint8_t> into) const {
  if (auto fits = check_range(offset, into.size(), Access::Read); !fits) return fits;
  while (!into.empty()) {
    const ssize_t n = ::pread(file_, into.data(), into.size(), static_cast<off_t>(offset));
    if (n < 0) {
      // Interrupted before anything was read, so the same range is asked for again.
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    // Shorter than its size: cut by someone else meanwhile.
    if (n == 0) return EngineError::message("a read past the end of {}", {target_});
    into = into.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

void PartFile::start_writeback(std::uint64_t offset, std::uint64_t length) const {
  // The result is dropped because flush does the real work and reports its errors. A length of 0
  // means up to the end of the file to this call.
  static_cast<void>(::sync_file_range(file_, static_cast<off_t>(offset), static_cast<off_t>(length),
                                      SYNC_FILE_RANGE_WRITE));
}

Result<NativeHandle> PartFile::open_again() const {
  // O_NOFOLLOW refuses a link put at the name, and O_NONBLOCK keeps the open from waiting on a
  // special file there. identity_of_open then turns away what is not a regular file.
  const int fd = ::openat(dir_->native_handle(), part_name(target_).c_str(),
                          O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  return fd;
}

Result<FileIdentity> PartFile::identity_of_open() const {
  struct stat st {};
  if (::fstat(file_, &st) != 0) return os_error(errno);
  if (!S_ISREG(st.st_mode)) return os_error(EINVAL);
  // An inode number is unique within one file system, so the device belongs to the identity.
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

Result<void> PartFile::flush() {
  if (auto opened = reopen(); !opened) return opened;
  const int rc = ::fsync(file_);
  // Saved before close, which may overwrite errno.
  const int error = errno;
  close();  // commit() opens it again
  if (rc != 0) return os_error(error);
  return {};
}

Result<void> PartFile::commit() {
  if (auto opened = reopen(); !opened) return opened;
  // If the rename fails, the ".part" stays and the file remains open until it is closed, discarded
  // or destroyed.
  if (auto renamed = dir_->rename(part_name(target_), target_); !renamed) return renamed;
  close();
  return {};
}

}  // namespace quellan
