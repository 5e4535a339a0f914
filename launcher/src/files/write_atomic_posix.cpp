/*
 * Writes a file under a temporary part name, then renames it to its target, so the target name
 * never shows a half-written file. create opens the part and keeps its own duplicate of the folder
 * handle for the later rename. write clears flushed_ and flush sets it again, so a repeated flush
 * costs nothing. With DataFlush::Before, commit syncs the data ahead of the rename, so a crash
 * can't leave the target name on unwritten content.
 */
#include "files/write_atomic.hpp"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/os_error.hpp"
#include "files/part_entry_posix.hpp"

namespace quellan {

Result<void> sync_directory(const std::filesystem::path& directory) {
  const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  const int rc = ::fsync(fd);
  // close may overwrite errno, so fsync's value is kept first.
  const int saved = errno;
  ::close(fd);
  if (rc != 0) return os_error(saved);
  return {};
}

Result<AtomicWriter> AtomicWriter::create(const DirHandle& dir, const std::string& name,
                                          FileMode mode, DirectorySync sync) {
  // No file name at all: the path names a folder, never a file to write.
  if (name.empty()) return os_error(ENOTDIR);
  auto own_dir = dir.duplicate();
  if (!own_dir) return std::move(own_dir).error();
  std::string part = part_name(name);
  auto fd = create_part(dir, part, mode, O_WRONLY);
  if (!fd) return std::move(fd).error();
  // The writer takes over the descriptor before the mode is applied, so a failure there drops the
  // part with it.
  AtomicWriter writer(std::move(own_dir).value(), name, std::move(part), *fd, sync);
  if (auto moded = apply_mode(*fd, mode); !moded) return std::move(moded).error();
  return writer;
}

Result<void> AtomicWriter::write(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) flushed_ = false;
  while (!bytes.empty()) {
    const ssize_t n = ::write(file_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    // A write may be short: if 60 of 100 bytes were taken, the loop goes on with the last 40.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

void AtomicWriter::start_writeback() {
  // Offset 0 with length 0 covers the whole file; this makes nothing durable, so flush still needs
  // its fsync.
  static_cast<void>(::sync_file_range(file_, 0, 0, SYNC_FILE_RANGE_WRITE));
}

Result<void> AtomicWriter::flush() {
  if (flushed_) return {};
  if (::fsync(file_) != 0) return os_error(errno);
  flushed_ = true;
  return {};
}

Result<void> AtomicWriter::commit(IfExists if_exists, DataFlush data) {
  if (data == DataFlush::Before) {
    if (auto flushed = flush(); !flushed) return flushed;
  }
  if (if_exists == IfExists::Fail) {
    // The kernel checks for an existing target and renames in one step, leaving no gap for another
    // process to create it.
    if (::renameat2(dir_.native_handle(), part_.c_str(), dir_.native_handle(), target_.c_str(), RENAME_NOREPLACE) != 0) {
      const int error = errno;
      discard();
      return os_error(error);
    }
  } else if (auto renamed = dir_.rename(part_, target_); !renamed) {
    return renamed;
  }
  // The data was flushed above, or is never relied on, so a failing close
  // loses nothing.
  close_handle(std::exchange(file_, NO_HANDLE));
  if (sync_ == DirectorySync::Later || data == DataFlush::None) return {};
  return dir_.sync();
}

void AtomicWriter::discard() {
  if (open()) close_handle(std::exchange(file_, NO_HANDLE));
  static_cast<void>(dir_.remove_entry(part_));
}


}  // namespace quellan
