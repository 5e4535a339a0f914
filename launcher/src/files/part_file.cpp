/*
 * Keeps the one open handle of a positioned writer and the checks that need no system call of
 * their own. NO_HANDLE in file_ means closed, whether by a move, a release or a flush. reopen
 * turns that state back into an open, checked file. Nothing here locks, so closing, moving or
 * reopening must wait until the threads in write_at and read_at have returned.
 */
#include "files/part_file.hpp"

#include <utility>

#include "files/write_atomic.hpp"

namespace quellan {

PartFile::PartFile(std::shared_ptr<const DirHandle> dir, std::string target, NativeHandle file,
                   std::uint64_t size, std::uint64_t kept)
    : dir_(std::move(dir)), target_(std::move(target)), file_(file), size_(size), kept_(kept) {}

PartFile::PartFile(PartFile&& other) noexcept
    : dir_(std::move(other.dir_)),
      target_(std::move(other.target_)),
      file_(std::exchange(other.file_, NO_HANDLE)),
      size_(other.size_),
      kept_(other.kept_),
      identity_(other.identity_) {}

PartFile& PartFile::operator=(PartFile&& other) noexcept {
  if (this != &other) {
    // Overwriting file_ without this would leak the handle held so far; its ".part" stays on disk.
    close();
    dir_ = std::move(other.dir_);
    target_ = std::move(other.target_);
    file_ = std::exchange(other.file_, NO_HANDLE);
    size_ = other.size_;
    kept_ = other.kept_;
    identity_ = other.identity_;
  }
  return *this;
}

PartFile::~PartFile() { close(); }

void PartFile::close() { close_handle(std::exchange(file_, NO_HANDLE)); }

Result<void> PartFile::check_range(std::uint64_t offset, std::size_t length, Access access) const {
  // Subtracting avoids a sum that could wrap. With size_ 100, offset 90 and length 20 fail because
  // 20 > 10, while offset 100 with length 0 passes.
  if (offset > size_ || length > size_ - offset) {
    return EngineError::message(access == Access::Write ? "a write past the end of {}" : "a read past the end of {}",
                                {target_});
  }
  return {};
}

void PartFile::release_handle() { close(); }

Result<void> PartFile::reopen() {
  if (file_ != NO_HANDLE) return {};
  auto opened = open_again();
  if (!opened) return std::move(opened).error();
  // Stored before the check because identity_of_open examines file_. A mismatch closes it again,
  // or the next reopen would return early with the wrong file.
  file_ = *opened;
  auto identity = identity_of_open();
  if (!identity || *identity != identity_) {
    close();
    return EngineError::message("{} changed while it was written", {part_name(target_)});
  }
  return {};
}

void PartFile::discard() {
  close();
  static_cast<void>(dir_->remove_entry(part_name(target_)));
}

}  // namespace quellan
