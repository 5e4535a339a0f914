// The positioned writer: a file whose content arrives in pieces, in any
// order and from several threads at once, written at their offsets into the
// file's ".part" sibling, then flushed and renamed over the file. The
// counterpart of AtomicWriter (write_atomic.hpp), which writes a file front
// to back; both keep the promise that the target only ever holds its
// previous or its complete new content.
//
// Unlike an AtomicWriter, a PartFile that is dropped without commit() keeps
// its ".part": what was written is kept for a later run, which opens it
// again with LeftoverPart::Resume and checks every piece before using it
// (nothing in a leftover is trusted by name: a power cut may leave anything
// in it). Only discard() removes it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "files/dir_handle.hpp"
#include "files/file_mode.hpp"
#include "files/native_handle.hpp"
#include "patch/src/error.hpp"

namespace quellan {

// What open() does with a ".part" already there.
enum class LeftoverPart {
  // Removed as an entry, never opened; a new file is made.
  Replace,
  // Kept with its content when it is a regular file of this user's with no
  // other name, reached through no link (on Windows: a file, not a reparse
  // point, with one name); anything else is replaced.
  Resume,
};

class PartFile {
 public:
  // The ".part" of the file `name` (one plain name) in the open folder
  // `dir` (shared by the files of one folder), open for reading and
  // writing, exactly `size` bytes long (a resumed one is cut or extended to
  // it; a new one reads as zeros where nothing was written). Errors are the
  // operating system's.
  [[nodiscard]] static Result<PartFile> open(std::shared_ptr<const DirHandle> dir, const std::string& name,
                                             std::uint64_t size, FileMode mode, LeftoverPart leftover);
  PartFile(PartFile&& other) noexcept;
  PartFile& operator=(PartFile&& other) noexcept;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  // Closes the file; the ".part" stays.
  ~PartFile();

  [[nodiscard]] std::uint64_t size() const { return size_; }
  // How many bytes from its start a resumed ".part" held before it was
  // opened (at most size()); 0 for a new one. Only these can hold anything
  // worth checking.
  [[nodiscard]] std::uint64_t kept_bytes() const { return kept_; }
  [[nodiscard]] const DirHandle& folder() const { return *dir_; }
  [[nodiscard]] const std::string& target() const { return target_; }

  // Writes `bytes` at `offset`. Safe from several threads at once. Never
  // writes past size(): a piece that would end past it fails, nothing
  // written, with "a write past the end of {}" (the target's name).
  [[nodiscard]] Result<void> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) const;
  // Fills `into` from `offset`. Safe from several threads at once. A read
  // past size() fails, with "a read past the end of {}".
  [[nodiscard]] Result<void> read_at(std::uint64_t offset, std::span<std::uint8_t> into) const;
  // Asks the system to start writing that range out now, without waiting,
  // so that the flush finds most of it on disk. Only a hint; Windows has none.
  void start_writeback(std::uint64_t offset, std::uint64_t length) const;

  // Closes the file until flush() or commit() needs it again, so that a run
  // of many files keeps open only those still being written. No write or
  // read may follow. Opened again, it must still be the same file: one
  // swapped in meanwhile fails with "{} changed while it was written".
  void release_handle();

  // Flushes the data to stable storage, and closes the file (as
  // release_handle does) until commit().
  [[nodiscard]] Result<void> flush();
  // Renames the ".part" over the target and closes it. The data must have
  // been flushed first; flushing the folder (once for many files) is the
  // caller's.
  [[nodiscard]] Result<void> commit();
  // Closes and removes the ".part"; the target stays as it was.
  void discard();

 private:
  PartFile(std::shared_ptr<const DirHandle> dir, std::string target, NativeHandle file, std::uint64_t size,
           std::uint64_t kept);
  enum class Access { Read, Write };
  [[nodiscard]] Result<void> check_range(std::uint64_t offset, std::size_t length, Access access) const;
  // The file open again after release_handle(), checked to be the same.
  [[nodiscard]] Result<void> reopen();
  // The ".part" opened by its name again, for reading and writing, through
  // no link; and what the open file is.
  [[nodiscard]] Result<NativeHandle> open_again() const;
  [[nodiscard]] Result<FileIdentity> identity_of_open() const;
  void close();

  std::shared_ptr<const DirHandle> dir_;
  std::string target_;
  NativeHandle file_ = NO_HANDLE;
  std::uint64_t size_ = 0;
  std::uint64_t kept_ = 0;
  FileIdentity identity_;
};

}  // namespace quellan
