// An exclusive lock held on an open file (flock; on Windows LockFileEx over
// the whole file, which also keeps others from reading what it covers: a
// lock file holds nothing to read). It belongs to the open file, so two
// opens conflict whether they are in two processes or two threads of one,
// and the system releases it when the file is closed or the process ends
// however it ends, so a crash leaves no stale lock behind.
//
// A lock file is its owner's alone: another user who could open it could
// hold its lock for ever and keep every run it guards from starting. So it
// is created readable and writable by its owner only (0600; on Windows with
// a DACL for the current user alone), and on POSIX systems a file at its
// name is locked only when it is a regular file of this user's with that one
// name. One that others could open (as every lock file was once made), or
// one with a second name (an install copied with hard links), is replaced by
// a new owner-only file, made as NAME.new beside it, rather than narrowed:
// whoever opened it meanwhile would keep its open file, and with it the lock. After locking, the name must still lead to the file locked
// (another run may have replaced it since it was opened), or it is opened
// and locked again.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "files/dir_handle.hpp"
#include "files/native_handle.hpp"
#include "patch/src/error.hpp"

namespace quellan {

class LockFile {
 public:
  // Opens `path` for locking, creating it owner-only when it is missing (a
  // loose one is replaced, as above). A link (a reparse point on Windows) at
  // `path` is never followed: it fails, as DirHandle reports one. The handle
  // is not inherited by started programs. Fails with the OS error alone, or
  // on POSIX systems with "not a regular file" or "the lock file belongs to
  // another user" (on Windows, "the lock file has more than one name" for a
  // hard link; on POSIX one is replaced like a loose file); the caller names
  // the file.
  [[nodiscard]] static Result<LockFile> open(const std::filesystem::path& path);
  // The same for the entry `name` of an open folder.
  [[nodiscard]] static Result<LockFile> open(const DirHandle& folder, const std::string& name);

  // Takes the lock without waiting: true when taken, false when another open
  // file of the same path holds it. Other failures come as the OS error, or
  // as open's; "the lock file keeps being replaced" when the name leads to
  // another file after each of a few locks.
  [[nodiscard]] Result<bool> try_lock();

  // Closes the file, which releases the lock. Idempotent.
  void release();

  LockFile(LockFile&& other) noexcept;
  LockFile& operator=(LockFile&&) = delete;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  ~LockFile() { release(); }

 private:
  LockFile(NativeHandle handle, NativeHandle folder, std::string name)
      : handle_(handle), folder_(folder), name_(std::move(name)) {}
  NativeHandle handle_ = NO_HANDLE;
  // POSIX: the folder (owned) and the name the file was opened as, to check
  // after locking that the name still leads to it. Unused on Windows.
  NativeHandle folder_ = NO_HANDLE;
  std::string name_;
};

}  // namespace quellan
