/*
 * Opens the site's lock file and tries its lock once, so a busy site is reported at once instead
 * of waited for.
 */
#include "site_lock.hpp"

#include <utility>

#include "patch/src/path_text.hpp"

namespace quellan::site {

Result<SiteLock> SiteLock::take(const std::filesystem::path& site) {
  const std::filesystem::path path = site / ".quellan-site.lock";
  Result<LockFile> file = LockFile::open(path);
  if (!file) return std::move(file).error().with_context("cannot write " + path_text(path));
  Result<bool> taken = file->try_lock();
  if (!taken) return std::move(taken).error().with_context("cannot lock " + path_text(path));
  if (!*taken) {
    return EngineError::message("another quellan-site publish, sign or gc is working on {}", {path_text(site)});
  }
  // The open LockFile moves into the SiteLock, which holds the lock for its lifetime.
  return SiteLock(std::move(file).value());
}

}  // namespace quellan::site
