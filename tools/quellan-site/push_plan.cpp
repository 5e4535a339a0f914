/*
 * Compares the site on disk with a listing of the bucket and sorts what has to be sent into the
 * phases of a PushPlan. It only reads; the uploading is left to the caller. plan_push first
 * gathers every chunk id that the store or the bucket can supply, then checks each manifest
 * against that set, and last compares signatures and release files. Chunks are compared by size
 * alone, small files by size and MD5, and manifests not at all. The key functions at the end give
 * the same layout to plan_deletions.
 */
#include "push_plan.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <unordered_set>

#include "file_digests.hpp"
#include "files/file_reader.hpp"
#include "files/write_atomic.hpp"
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

// The file that holds a platform's current release number
// (record_release_number).
constexpr std::string_view RELEASE_NUMBER_NAME = "current-release";

// The names in `folder` that `wanted` picks, sorted; none when it is missing.
Result<std::vector<std::string>> names_in(const fs::path& folder, bool (*wanted)(std::string_view)) {
  std::vector<std::string> names;
  std::error_code code;
  if (!fs::exists(folder, code)) return names;
  // A failed step sets `code` and ends the loop, so the check after it tells a broken listing from
  // a finished one. The list is never returned cut short.
  for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
    std::string name = path_text(it->path().filename());
    if (wanted(name) && it->is_regular_file(code)) names.push_back(std::move(name));
  }
  if (code) return EngineError::wrap(code.message()).with_context("cannot list " + path_text(folder));
  // Directory order is unspecified; sorting gives the same plan for the same site.
  std::sort(names.begin(), names.end());
  return names;
}

// These three have the plain function signature that names_in takes as `wanted`.
bool chunk_name(std::string_view name) { return is_chunk_id(name); }
bool signature_name(std::string_view name) { return signed_manifest_hash(name).has_value(); }
bool release_name(std::string_view name) {
  // The number record travels with the copies. Its name must equal NUMBER_RECORD in
  // release_history.cpp, which writes the file.
  return parse_release_copy_name(name).has_value() || name == RELEASE_NUMBER_NAME;
}

// Whether the bucket already holds exactly the bytes of `path`.
Result<bool> unchanged(const fs::path& path, const std::string& key, const RemoteSite& remote,
                       std::uint64_t& size) {
  // The file is read even when the bucket lacks the key, because the caller needs `size` for the
  // upload item as well.
  Result<std::vector<std::uint8_t>> bytes = read_whole_file(path, UINT64_MAX);
  if (!bytes) return std::move(bytes).error().with_context("cannot read " + path_text(path));
  size = bytes->size();
  const auto found = remote.find(key);
  // The size test comes first and spares the MD5 when it already differs. An ETag that is not the
  // plain MD5 of the content, as S3 gives for multipart uploads, counts as different, and the file
  // is sent again.
  return found != remote.end() && found->second.size == bytes->size() &&
         found->second.etag == md5_hex(*bytes);
}

// Adds the files of `folder` that `wanted` picks to `items` unless the
// bucket holds them already; counts those it does.
Result<void> plan_small_files(const fs::path& folder, const std::string& folder_key,
                              bool (*wanted)(std::string_view), PushKind kind, const RemoteSite& remote,
                              std::vector<PushItem>& items, std::uint64_t& unchanged_count) {
  Result<std::vector<std::string>> names = names_in(folder, wanted);
  if (!names) return std::move(names).error();
  for (const std::string& name : *names) {
    // The size starts at 0 and is filled in by unchanged() on the next line, before the item can
    // reach the plan.
    PushItem item{kind, folder_key + "/" + name, folder / path_from_utf8(name), 0};
    Result<bool> same = unchanged(item.path, item.key, remote, item.size);
    if (!same) return std::move(same).error();
    if (*same) {
      unchanged_count += 1;
    } else {
      items.push_back(std::move(item));
    }
  }
  return {};
}

// Visits the launcher's chunks, then those of the game files in manifest order. A chunk named
// twice is visited twice, and the callback has no way to stop the walk.
template <class OnChunk>
void for_each_chunk(const Manifest& manifest, OnChunk&& on_chunk) {
  for (const ChunkRef& chunk : manifest.launcher.chunks) on_chunk(chunk.hash);
  for (const FileEntry& entry : manifest.game) {
    for (const ChunkRef& chunk : entry.chunks) on_chunk(chunk.hash);
  }
}

}  // namespace

std::string chunk_key(std::string_view id) { return "download/" + chunk_location(id); }
std::string manifest_key(Platform platform) { return "download/" + manifest_location(platform); }
std::string signatures_key(Platform platform) { return "download/" + signatures_location(platform); }
// An empty site leaves just the folder relative to the site, and generic_string writes it with "/"
// on Windows too, as keys need it.
std::string releases_key(Platform platform) { return release_dir({}, platform).generic_string(); }

RemoteSite remote_site(const std::vector<RemoteObject>& objects, std::string_view prefix) {
  RemoteSite site;
  for (const RemoteObject& object : objects) {
    // The prefix is compared and cut as plain text, so it has to bring its own trailing "/": "a/"
    // turns "a/download/x" into "download/x", while "a" would leave "/download/x", which matches
    // no key built here.
    if (!object.key.starts_with(prefix)) continue;
    site.emplace(object.key.substr(prefix.size()), object);
  }
  return site;
}

// Each refusal returns before the plan does, so the caller has nothing to upload from a site that
// fails halfway through. Chunks have to be gathered before the manifests are checked against them.
Result<PushPlan> plan_push(const fs::path& site, const RemoteSite& remote) {
  PushPlan plan;
  const std::vector<SiteManifest> manifests = read_site_manifests(site, std::nullopt);
  if (manifests.empty()) {
    return EngineError::message("no manifest in {}; push sends nothing", {path_text(download_dir(site))});
  }

  // Chunks: every one in the store the bucket lacks.
  const fs::path store = chunk_store_dir(site);
  Result<std::vector<std::string>> stored = names_in(store, chunk_name);
  if (!stored) return std::move(stored).error();
  std::unordered_set<std::string> available;
  for (const std::string& id : *stored) {
    // A chunk still to be uploaded counts as available, because the chunk phase finishes before
    // any manifest goes up.
    available.insert(id);
    const fs::path path = chunk_file(site, id);
    std::error_code code;
    const std::uint64_t size = fs::file_size(path, code);
    if (code) return EngineError::wrap(code.message()).with_context("cannot read " + path_text(path));
    const auto found = remote.find(chunk_key(id));
    // An object of another size under the same id cannot be the same content, so the chunk is
    // planned again and will replace it.
    if (found != remote.end() && found->second.size == size) {
      plan.chunks_present += 1;
    } else {
      plan.chunks.push_back({PushKind::Chunk, chunk_key(id), path, size});
    }
  }
  for (const auto& [key, object] : remote) {
    // 16 is the length of "download/chunks/", which leaves the bare id. Counting the bucket's
    // chunks lets a site push even when its own store no longer has every chunk.
    if (key.starts_with("download/chunks/")) available.insert(key.substr(16));
  }

  for (const SiteManifest& current : manifests) {
    if (!current.manifest) {
      // `current` is const, so the error is copied before context is added to it.
      return std::move(EngineError(current.manifest.error())).with_context("push sends nothing");
    }
    std::optional<std::string> missing;
    for_each_chunk(*current.manifest, [&](const std::string& id) {
      // Keeps the first missing id only, as the walk itself runs to the end.
      if (!missing && !available.contains(id)) missing = id;
    });
    if (missing) {
      return EngineError::message("{} names chunk {}, which is neither in {} nor in the bucket",
                                  {path_text(current.path), *missing, path_text(store)});
    }
    // The hash comes from the manifest's raw bytes through chunk_id, as in the names of release
    // copies, so plan_deletions can compare the two directly.
    plan.current.push_back({current.platform, chunk_id(current.bytes), *current.manifest});
    plan.manifests.push_back({PushKind::Manifest, manifest_key(current.platform), current.path,
                              current.bytes.size()});
  }

  // Runs for platforms without a current manifest too: their signatures and release copies are
  // still sent, and a missing folder simply yields no names.
  for (const Platform platform : ALL_PLATFORMS) {
    Result<void> signatures =
        plan_small_files(signature_dir(site, platform), signatures_key(platform), signature_name,
                         PushKind::Signature, remote, plan.signatures, plan.signatures_unchanged);
    if (!signatures) return std::move(signatures).error();
    Result<void> releases =
        plan_small_files(release_dir(site, platform), releases_key(platform), release_name,
                         PushKind::ReleaseCopy, remote, plan.releases, plan.releases_unchanged);
    if (!releases) return std::move(releases).error();
  }
  return plan;
}

}  // namespace quellan::site
