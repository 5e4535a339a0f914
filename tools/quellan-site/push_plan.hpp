// What quellan-site push uploads, decided from the site on disk and one
// listing of the bucket, in the order that keeps the remote site installable
// at every moment (see push_command.cpp):
//   1. chunks the bucket lacks (a chunk's name is its content's hash, so one
//      already there of the same size is the same chunk);
//   2. signatures, 3. release copies and the release number (the
//      publisher's history, which launchers never read): each only when the
//      bucket lacks it or holds other bytes (size, or ETag against the MD5);
//   4. every platform's manifest, always (the manifest is what makes a
//      release live; a second push of the same site uploads these only).
// Keys are relative to the site ("download/chunks/{id}"); the caller adds
// the bucket's prefix.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "patch/src/error.hpp"
#include "patch/src/manifest.hpp"
#include "patch/src/platform.hpp"
#include "s3_listing.hpp"

namespace quellan::site {

enum class PushKind { Chunk, Signature, ReleaseCopy, Manifest };

struct PushItem {
  PushKind kind = PushKind::Chunk;
  std::string key;  // relative to the site, "/"-separated
  std::filesystem::path path;
  std::uint64_t size = 0;
};

// A platform's current manifest as pushed.
struct PushedManifest {
  Platform platform = Platform::LinuxX86_64;
  std::string hash;  // chunk id of its bytes
  Manifest manifest;
};

struct PushPlan {
  // Each phase in the order uploaded; a phase starts once the one before it
  // has fully succeeded.
  std::vector<PushItem> chunks;
  std::vector<PushItem> signatures;
  std::vector<PushItem> releases;
  std::vector<PushItem> manifests;
  std::uint64_t chunks_present = 0;      // already in the bucket
  std::uint64_t signatures_unchanged = 0;
  std::uint64_t releases_unchanged = 0;
  std::vector<PushedManifest> current;   // in ALL_PLATFORMS order
};

// The bucket's objects by key relative to the site (the prefix taken off);
// keys outside the prefix are left out.
using RemoteSite = std::map<std::string, RemoteObject>;
[[nodiscard]] RemoteSite remote_site(const std::vector<RemoteObject>& objects, std::string_view prefix);

// Reads the site and decides. Refuses (nothing is then uploaded) a site
// without any manifest, a manifest that does not parse, and a manifest
// naming a chunk that is neither in the site's store nor in the bucket:
// "{path} names chunk {id}, which is neither in {store} nor in the bucket".
// Errors of reading are the system's, with the path.
[[nodiscard]] Result<PushPlan> plan_push(const std::filesystem::path& site, const RemoteSite& remote);

// "download/..." keys of the site's layout.
[[nodiscard]] std::string chunk_key(std::string_view id);
[[nodiscard]] std::string manifest_key(Platform platform);
[[nodiscard]] std::string signatures_key(Platform platform);  // the folder, no trailing "/"
[[nodiscard]] std::string releases_key(Platform platform);    // the folder, no trailing "/"

}  // namespace quellan::site
