// An exclusive lock held on an open file (flock; on Windows LockFileEx over
// the whole file, which also keeps others from reading what it covers: a
// lock file holds nothing to read). It belongs to the open file, so two
// opens conflict whether they are in two processes or two threads of one,
// and the system releases it when the file is closed or the process ends
// however it ends, so a crash leaves no stale lock behind.
#pragma once

#include <filesystem>
#include <string>

#include "files/dir_handle.hpp"
#include "files/file_mode.hpp"
#include "files/native_handle.hpp"
#include "patch/src/error.hpp"

namespace quellan {

class LockFile {
 public:
  // Opens `path` for locking, creating it with `mode` when it is missing. A
  // link (a reparse point on Windows) at `path` is never followed: it fails,
  // as DirHandle reports one. The handle is not inherited by started
  // programs. Fails with the OS error alone.
  [[nodiscard]] static Result<LockFile> open(const std::filesystem::path& path, FileMode mode);
  // The same for the entry `name` of an open folder.
  [[nodiscard]] static Result<LockFile> open(const DirHandle& folder, const std::string& name,
                                             FileMode mode);

  // Takes the lock without waiting: true when taken, false when another open
  // file of the same path holds it. Other failures come as the OS error.
  [[nodiscard]] Result<bool> try_lock();

  // Closes the file, which releases the lock. Idempotent.
  void release();

  LockFile(LockFile&& other) noexcept;
  LockFile& operator=(LockFile&&) = delete;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  ~LockFile() { release(); }

 private:
  explicit LockFile(NativeHandle handle) : handle_(handle) {}
  NativeHandle handle_ = NO_HANDLE;
};

}  // namespace quellan
