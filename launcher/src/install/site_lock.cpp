#include "install/site_lock.hpp"

#include <system_error>

#include "files/os_error.hpp"

namespace quellan {

std::filesystem::path site_folder(const InstallDirs& dirs) { return dirs.game.parent_path(); }

Result<LockFile> lock_site(const InstallDirs& dirs) {
  const std::filesystem::path folder = site_folder(dirs);
  const std::filesystem::path path = folder / SITE_LOCK_FILE;
  const auto cannot_lock = [&] { return "cannot lock " + path.string(); };
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return os_error(ec).with_context(cannot_lock());
  // Read and write for this user only: another user who could open it could
  // hold it and keep every update of this install from running.
  Result<LockFile> file = add_context(LockFile::open(path, 0600), cannot_lock);
  if (!file) return file;
  Result<bool> taken = add_context(file->try_lock(), cannot_lock);
  if (!taken) return std::move(taken).error();
  if (!*taken) return EngineError::message(SITE_LOCKED);
  return file;
}

}  // namespace quellan
