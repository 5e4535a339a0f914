/*
 * Runs the launcher's replacement as one chain of steps, in which the copy that sync_files leaves
 * below the data folder is the source for the swap, so its folder can go only afterwards.
 */
#include "install/self_update.hpp"

#include "files/dir_handle.hpp"
#include "install/process.hpp"
#include "install/replace_exe.hpp"
#include "install/sync.hpp"
#include "patch/src/path_text.hpp"

namespace quellan {

EngineError update_launcher(const std::filesystem::path& data,
                            const std::filesystem::path& launcher_dir,
                            const std::filesystem::path& staging, const FileEntry& launcher,
                            const Fetcher& fetcher, const ProgressSink& progress,
                            const std::filesystem::path& running_exe, LockFile& site_lock) {
  if (auto synced = sync_files(data, launcher_dir, staging, std::span(&launcher, 1), fetcher, progress);
      !synced) {
    return std::move(synced).error();
  }
  // Relative to the data folder, since open_dir starts from that folder's handle: with data D and
  // launcher_dir D/x, the path begins with x.
  auto new_exe = launcher.local_path(launcher_dir.lexically_relative(data));
  if (!new_exe) return std::move(new_exe).error();
  auto root = DirHandle::open_root(data);
  if (!root) return std::move(root).error();
  auto folder = root->open_dir(new_exe->parent_path());
  if (!folder) return std::move(folder).error();
  if (auto replaced = replace_running_executable(*folder, path_text(new_exe->filename()), running_exe);
      !replaced) {
    return std::move(replaced).error();
  }
  // The new launcher is already at running_exe here, so a failure from now on returns to the old
  // process with the new file in place.
  if (auto removed = remove_tree_below(*root, launcher_dir.lexically_relative(data)); !removed) {
    return std::move(removed).error();
  }

  site_lock.release();  // nothing of the site is touched from here on
  std::vector<std::string> args = process_arguments();
  // Erasing from an empty vector is undefined, hence the check.
  if (!args.empty()) args.erase(args.begin());  // the program name
  if (auto started = start_process(running_exe, args); !started) return std::move(started).error();
  end_process(0);
}

}  // namespace quellan
