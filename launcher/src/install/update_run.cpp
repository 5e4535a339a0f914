#include "install/update_run.hpp"

#include <new>
#include <span>
#include <string>

#include "files/file_reader.hpp"
#include "files/os_error.hpp"
#include "install/process.hpp"
#include "install/release_record.hpp"
#include "install/replace_exe.hpp"
#include "install/self_update.hpp"
#include "install/site_lock.hpp"
#include "install/sync.hpp"
#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/manifest_check.hpp"
#include "patch/src/manifest_json.hpp"
#include "patch/src/platform.hpp"
#include "patch/src/remote_layout.hpp"
#include "patch/src/signature/utc_time.hpp"

namespace quellan {

namespace {

// The statement of the manifest's signature, when `body` is a release `trust`
// accepts for this platform now. The signature asked for is the one named by
// the hash of `body` itself: whatever a publish is doing meanwhile, that is
// the signature of the manifest read, or none (one failed run; a retry reads
// the site again).
Result<SignedStatement> check_signature(const Fetcher& fetcher, const ReleaseTrust& trust,
                                        std::span<const std::uint8_t> body) {
  auto location = signature_location(CURRENT_PLATFORM, chunk_id(body));
  if (!location) return std::move(location).error();
  auto signature = fetcher.fetch(*location);
  if (!signature) return std::move(signature).error();
  const std::string_view text(reinterpret_cast<const char*>(signature->data()), signature->size());
  return add_context(check_manifest_signature(body, text, CURRENT_PLATFORM, trust.keys, utc_now()),
                     [] { return "checking the manifest signature"; });
}

// Whether the running launcher is to be replaced by the manifest's.
Result<bool> launcher_outdated(const std::filesystem::path& exe, const FetchedManifest& fetched,
                               const ReleaseTrust& trust) {
  auto own_hash = hash_file(exe);
  if (!own_hash) return std::move(own_hash).error();
  if (*own_hash == fetched.manifest.launcher.hash) return false;
  // A release first released before this launcher was built names an older
  // launcher (or a replayed one): never go back to it. The release time,
  // unlike the signing time, stays when a signature is renewed.
  return !fetched.signature || fetched.signature->released_at >= trust.launcher_floor;
}

}  // namespace

Result<FetchedManifest> fetch_manifest(const Fetcher& fetcher, const ReleaseTrust& trust) {
  auto body = fetcher.fetch(manifest_location(CURRENT_PLATFORM));
  if (!body) return std::move(body).error();
  FetchedManifest fetched;
  if (trust.required()) {
    auto signature = check_signature(fetcher, trust, *body);
    if (!signature) return std::move(signature).error();
    fetched.signature = std::move(signature).value();
  }
  const std::string_view text(reinterpret_cast<const char*>(body->data()), body->size());
  auto manifest = add_context(parse_manifest(text), [] { return "parsing the manifest"; });
  if (!manifest) return std::move(manifest).error();
  fetched.manifest = std::move(manifest).value();
  return fetched;
}

namespace {

Result<std::filesystem::path> update(const InstallDirs& dirs, const Fetcher& fetcher,
                                     const ProgressSink& progress, const ReleaseTrust& trust) {
  auto fetched = fetch_manifest(fetcher, trust);
  if (!fetched) return std::move(fetched).error();
  const Manifest& manifest = fetched->manifest;
  const LauncherEntry launcher = dirs.launcher ? LauncherEntry::Installed : LauncherEntry::Ignored;
  if (auto sound = check_for_install(manifest, CURRENT_PLATFORM, launcher); !sound) {
    return std::move(sound).error();
  }
  auto exe = running_executable();
  if (!exe) return std::move(exe).error();
  auto site_lock = lock_site(dirs);  // held until the run ends
  if (!site_lock) return std::move(site_lock).error();
  if (fetched->signature) {
    if (auto kept = keep_release_floor(dirs, *fetched->signature, trust); !kept) return std::move(kept).error();
  }

  if (dirs.launcher) {
    // What an earlier self-update set aside beside this executable (Windows
    // only makes such files) is no longer running by now.
    remove_set_aside(*exe);
    auto outdated = launcher_outdated(*exe, *fetched, trust);
    if (!outdated) return std::move(outdated).error();
    // A launcher in a folder it may not write (installed by a package
    // manager, which also updates it) leaves itself alone and updates the game.
    if (*outdated && can_replace_running_executable(*exe)) {
      // Returns only on failure; on success the new launcher takes over.
      return update_launcher(dirs.data, *dirs.launcher, dirs.staging, manifest.launcher, fetcher,
                             progress, *exe, *site_lock);
    }
  }

  if (auto synced = sync_files(dirs.data, dirs.game, dirs.staging, manifest.game, fetcher, progress); !synced) {
    return std::move(synced).error();
  }
  return manifest.executable_path(dirs.game);
}

}  // namespace

Result<std::filesystem::path> perform_update(const InstallDirs& dirs, const Fetcher& fetcher,
                                             const ProgressSink& progress, const ReleaseTrust& trust) {
  // A failure to allocate ends the run with an error, as any other failure
  // does, rather than the process.
  try {
    return update(dirs, fetcher, progress, trust);
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}

}  // namespace quellan
