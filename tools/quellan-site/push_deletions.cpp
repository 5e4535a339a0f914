/*
 * Works out which bucket keys a push may delete, and deletes nothing itself. For each platform the
 * release copies in the listing and the manifest just pushed become one history, whose last
 * releases are kept. The chunks of the kept releases go into one set shared by all platforms,
 * while outdated copies and signatures are collected per platform. Chunks are judged only after
 * the last platform has added to that set. An error on the way returns in place of the whole list,
 * so a caller never gets a partial one.
 */
#include "push_deletions.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/path_safety.hpp"
#include "patch/src/path_text.hpp"
#include "patch/src/remote_layout.hpp"
#include "release_history.hpp"
#include "site_manifests.hpp"
#include "site_paths.hpp"

namespace quellan::site {

namespace {

namespace fs = std::filesystem;

// Renders the error with its context into one text first, so that the suffix ends the whole
// message.
EngineError refused(EngineError error) {
  return EngineError::wrap(render_error(error) + "; --delete removes nothing");
}

// Launcher and game chunks share one store, so both count as in use. The set absorbs chunks that
// several files or releases name.
void add_chunks(const Manifest& manifest, std::unordered_set<std::string>& in_use) {
  for (const ChunkRef& chunk : manifest.launcher.chunks) in_use.insert(chunk.hash);
  for (const FileEntry& entry : manifest.game) {
    for (const ChunkRef& chunk : entry.chunks) in_use.insert(chunk.hash);
  }
}

// The name after "{folder}/" in `key` when it lies directly in that folder.
std::optional<std::string> name_in(const std::string& key, const std::string& folder) {
  // The "/" belongs to the test: without it a sibling folder whose name merely starts with
  // `folder` would match too.
  if (!key.starts_with(folder + "/")) return std::nullopt;
  std::string name = key.substr(folder.size() + 1);
  // Drops the bare "{folder}/" key and anything in a deeper folder.
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  return name;
}

}  // namespace

Result<std::vector<std::string>> plan_deletions(const fs::path& site, const PushPlan& plan,
                                                const RemoteSite& remote, std::uint64_t keep) {
  std::unordered_set<std::string> chunks_in_use;
  std::vector<std::string> copies_to_delete;
  std::vector<std::string> signatures_to_delete;
  for (const Platform platform : ALL_PLATFORMS) {
    const auto pushed = std::find_if(plan.current.begin(), plan.current.end(),
                                     [&](const PushedManifest& m) { return m.platform == platform; });
    if (pushed == plan.current.end()) {
      // The chunks of such a manifest are not known here, so deleting by the set could remove some
      // that it still needs.
      if (remote.contains(manifest_key(platform))) {
        return refused(EngineError::message("the bucket has a manifest for {}, which {} does not publish",
                                            {platform_name(platform), path_text(site)}));
      }
      // With no manifest on either side, the platform puts no chunks in use and offers no copies
      // or signatures for removal.
      continue;
    }
    // The bucket's copies, as releases whose paths are the site's own copies.
    std::vector<Release> copies;
    // A Release carries a path but no key, so this map leads back from a copy to the key to
    // delete.
    std::map<std::string, std::string> copy_keys;  // by the site path's text
    for (const auto& [key, object] : remote) {
      const std::optional<std::string> name = name_in(key, releases_key(platform));
      if (!name) continue;
      std::optional<Release> copy = parse_release_copy_name(*name);
      if (!copy) continue;
      copy->path = release_dir(site, platform) / path_from_utf8(*name);
      copy_keys[path_text(copy->path)] = key;
      copies.push_back(std::move(*copy));
    }
    // The listing is ordered by key text, which differs from number order once a number outgrows
    // its padding: "100000000-" sorts before "99999999-". release_order needs the newest copy
    // last.
    std::sort(copies.begin(), copies.end(),
              [](const Release& a, const Release& b) { return a.sequence < b.sequence; });
    // The 0 is never compared, since release_order puts the current release at the end whatever
    // its number. The path is what tells it from the copies below.
    const Release current{0, pushed->hash, manifest_file(site, platform)};
    const std::vector<Release> releases = release_order(copies, current);
    // With 5 releases and keep 2, first_kept is 3 and releases 3 and 4 stay. With 5 or more to
    // keep it is 0 and all stay. The pushed manifest is last, so any keep from 1 up includes it.
    const std::size_t first_kept = releases.size() > keep ? releases.size() - keep : 0;
    std::set<std::string> kept_hashes;
    for (std::size_t i = first_kept; i < releases.size(); ++i) {
      const Release& release = releases[i];
      // Keeping goes by hash, not by position: an older copy with the same bytes as a kept release
      // stays, and so does its signature.
      kept_hashes.insert(release.hash);
      if (release.path == current.path) {
        add_chunks(pushed->manifest, chunks_in_use);
        continue;
      }
      const SiteManifest copy = read_site_manifest(platform, release.path);
      if (!copy.manifest) return refused(copy.manifest.error());
      // The file name alone proves nothing about the bytes. Other bytes could name other chunks,
      // and those the bucket's copy needs would then look unused.
      if (chunk_id(copy.bytes) != release.hash) {
        return refused(EngineError::message("{} is not the release the bucket's copy names",
                                            {path_text(release.path)}));
      }
      add_chunks(*copy.manifest, chunks_in_use);
    }
    // Goes over `copies`, not `releases`, because release_order leaves out a newest copy equal to
    // the current manifest.
    for (const Release& copy : copies) {
      if (!kept_hashes.contains(copy.hash)) copies_to_delete.push_back(copy_keys[path_text(copy.path)]);
    }
    for (const auto& [key, object] : remote) {
      const std::optional<std::string> name = name_in(key, signatures_key(platform));
      if (!name) continue;
      // Names that are not signatures give no hash, and their keys stay.
      const std::optional<std::string_view> hash = signed_manifest_hash(*name);
      if (hash && !kept_hashes.contains(std::string(*hash))) signatures_to_delete.push_back(key);
    }
  }
  // Copies first, chunks last: a push stopped midway never leaves a copy
  // in the bucket whose chunks are gone (another machine could promote it).
  std::vector<std::string> deletions = std::move(copies_to_delete);
  deletions.insert(deletions.end(), signatures_to_delete.begin(), signatures_to_delete.end());
  // Must come after the platform loop: a chunk one platform has dropped may still be named by a
  // kept release of another.
  for (const auto& [key, object] : remote) {
    const std::optional<std::string> id = name_in(key, "download/chunks");
    if (id && is_chunk_id(*id) && !chunks_in_use.contains(*id)) deletions.push_back(key);
  }
  return deletions;
}

}  // namespace quellan::site
