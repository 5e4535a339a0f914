#include "install/update_run.hpp"

#include <string>

#include "files/file_reader.hpp"
#include "install/process.hpp"
#include "install/self_update.hpp"
#include "install/site_lock.hpp"
#include "install/sync.hpp"
#include "patch/src/manifest_check.hpp"
#include "patch/src/manifest_json.hpp"
#include "patch/src/platform.hpp"
#include "patch/src/remote_layout.hpp"

namespace quellan {

Result<Manifest> fetch_manifest(const Fetcher& fetcher) {
  auto body = fetcher.fetch(manifest_location(CURRENT_PLATFORM));
  if (!body) return std::move(body).error();
  const std::string_view text(reinterpret_cast<const char*>(body->data()), body->size());
  return add_context(parse_manifest(text), [] { return "parsing the manifest"; });
}

Result<std::filesystem::path> perform_update(const InstallDirs& dirs, const Fetcher& fetcher,
                                             const ProgressSink& progress) {
  auto manifest = fetch_manifest(fetcher);
  if (!manifest) return std::move(manifest).error();
  const LauncherEntry launcher = dirs.launcher ? LauncherEntry::Installed : LauncherEntry::Ignored;
  if (auto sound = check_for_install(*manifest, CURRENT_PLATFORM, launcher); !sound) {
    return std::move(sound).error();
  }
  auto exe = running_executable();
  if (!exe) return std::move(exe).error();
  auto site_lock = lock_site(dirs);  // held until the run ends
  if (!site_lock) return std::move(site_lock).error();

  if (dirs.launcher) {
    auto own_hash = hash_file(*exe);
    if (!own_hash) return std::move(own_hash).error();
    if (*own_hash != manifest->launcher.hash) {
      // Returns only on failure; on success the new launcher takes over.
      return update_launcher(dirs.data, *dirs.launcher, dirs.staging, manifest->launcher, fetcher,
                             progress, *exe, *site_lock);
    }
  }

  if (auto synced = sync_files(dirs.data, dirs.game, dirs.staging, manifest->game, fetcher, progress); !synced) {
    return std::move(synced).error();
  }
  return manifest->executable_path(dirs.game);
}

}  // namespace quellan
