#include "install/site_lock.hpp"

#include <string>

#include "files/dir_handle.hpp"
#include "patch/src/path_text.hpp"

namespace quellan {

std::filesystem::path site_folder(const InstallDirs& dirs) { return dirs.game.parent_path(); }

Result<LockFile> lock_site(const InstallDirs& dirs) {
  const std::filesystem::path folder = site_folder(dirs);
  const std::filesystem::path path = folder / SITE_LOCK_FILE;
  const auto cannot_lock = [&] { return "cannot lock " + path_text(path); };
  // The site's folder is reached as the run's writes reach it: through the
  // data folder, a link in its place replaced by a real folder, never followed.
  Result<DirHandle> data = add_context(DirHandle::open_root(dirs.data, MissingDir::Create), cannot_lock);
  if (!data) return std::move(data).error();
  Result<DirHandle> opened =
      add_context(data->open_dir(folder.lexically_relative(dirs.data), MissingDir::Create), cannot_lock);
  if (!opened) return std::move(opened).error();
  Result<LockFile> file = add_context(LockFile::open(*opened, std::string(SITE_LOCK_FILE)), cannot_lock);
  if (!file) return file;
  Result<bool> taken = add_context(file->try_lock(), cannot_lock);
  if (!taken) return std::move(taken).error();
  if (!*taken) return EngineError::message(SITE_LOCKED);
  return file;
}

}  // namespace quellan
