// Keeps a publish, a sign and a gc of the same site from running at once (a
// sign must not sign a manifest a publish is replacing). A gc that
// ran during a publish would remove the new chunks before the new manifest
// names them. The lock is an advisory lock on SITE/.quellan-site.lock, which
// the system releases when the process ends however it ends, so a crash
// leaves no stale lock behind.
#pragma once

#include <filesystem>
#include <utility>

#include "files/lock_file.hpp"
#include "patch/src/error.hpp"

namespace quellan::site {

class SiteLock {
 public:
  // Takes the lock of `site`, an existing directory, without waiting. Fails
  // with "another quellan-site publish, sign or gc is working on {site}" when it is
  // held, or with "cannot write {lock file}: ..." when the file cannot be
  // made.
  [[nodiscard]] static Result<SiteLock> take(const std::filesystem::path& site);

  // Released when the SiteLock is destroyed.

 private:
  explicit SiteLock(LockFile file) : file_(std::move(file)) {}
  LockFile file_;
};

}  // namespace quellan::site
