#include "install/self_update.hpp"

#include <system_error>

#include "files/os_error.hpp"
#include "install/process.hpp"
#include "install/replace_exe.hpp"
#include "install/sync.hpp"

namespace quellan {

EngineError update_launcher(const std::filesystem::path& launcher_dir,
                            const std::filesystem::path& staging, const FileEntry& launcher,
                            const Fetcher& fetcher, const ProgressSink& progress,
                            const std::filesystem::path& running_exe, LockFile& site_lock) {
  if (auto synced = sync_files(launcher_dir, staging, std::span(&launcher, 1), fetcher, progress);
      !synced) {
    return std::move(synced).error();
  }
  auto new_exe = launcher.local_path(launcher_dir);
  if (!new_exe) return std::move(new_exe).error();
  if (auto replaced = replace_running_executable(*new_exe, running_exe); !replaced) {
    return std::move(replaced).error();
  }
  std::error_code ec;
  std::filesystem::remove_all(launcher_dir, ec);
  if (ec) return os_error(ec.value());

  site_lock.release();  // nothing of the site is touched from here on
  std::vector<std::string> args = process_arguments();
  if (!args.empty()) args.erase(args.begin());  // the program name
  if (auto started = start_process(running_exe, args); !started) return std::move(started).error();
  end_process(0);
}

}  // namespace quellan
