#include "release_placement.hpp"

#include <optional>
#include <span>
#include <utility>

#include "files/write_atomic.hpp"
#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/manifest_json.hpp"
#include "patch/src/manifest_writer.hpp"
#include "patch/src/path_text.hpp"
#include "patch/src/remote_layout.hpp"
#include "patch/src/signature/utc_time.hpp"
#include "release_check.hpp"
#include "release_history.hpp"
#include "site_paths.hpp"

namespace quellan::site {

namespace {

namespace fs = std::filesystem;

// The most a launcher reads of one response body. A longer manifest would
// publish fine and then fail every update, so it is refused.
constexpr std::uint64_t LAUNCHER_BODY_LIMIT = RESPONSE_BODY_LIMIT;

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// When the release was first signed: now for a new release; for the same
// bytes published again, the time its signature already states, so that
// publishing again cannot make a release look newer than it is.
Result<std::int64_t> release_time(const fs::path& site, Platform platform, const NextRelease& release,
                                  std::span<const std::uint8_t> bytes, std::int64_t now) {
  if (!release.same_as_current) return now;
  Result<std::optional<SignatureFile>> earlier = read_signature(site, platform, bytes);
  if (!earlier) return std::move(earlier).error();
  if (*earlier && (*earlier)->statement.release == release.number) {
    return (*earlier)->statement.released_at;
  }
  return now;
}

}  // namespace

Result<std::string> manifest_document(const Manifest& manifest, Platform platform,
                                      std::string_view action) {
  if (Result<void> accepted = check_acceptance(manifest, platform, action); !accepted) {
    return std::move(accepted).error();
  }
  std::string document = write_manifest(manifest);
  if (document.size() > LAUNCHER_BODY_LIMIT) {
    return EngineError::message(
        "the manifest for {} would be {} bytes, more than the {} a launcher reads",
        {platform_name(platform), std::to_string(document.size()), std::to_string(LAUNCHER_BODY_LIMIT)});
  }
  // The launcher must be able to read what is published; a writer fault
  // caught here costs nothing, one caught by players costs a release.
  if (Result<Manifest> reread = parse_manifest(document); !reread || *reread != manifest) {
    return EngineError::message("the manifest written for {} does not read back as written",
                                {platform_name(platform)});
  }
  return document;
}

Result<PlacedRelease> place_release(const fs::path& site, Platform platform, std::string_view document,
                                    const ReleaseSigning* signing) {
  const std::span<const std::uint8_t> bytes = as_bytes(document);
  PlacedRelease placed;
  placed.manifest = manifest_file(site, platform);
  placed.manifest_hash = chunk_id(bytes);
  Result<NextRelease> release = next_release(site, platform, bytes);
  if (!release) return std::move(release).error();
  placed.release = release->number;
  placed.same_as_current = release->same_as_current;
  std::optional<std::string> signature;
  const std::int64_t signed_at = utc_now();
  if (signing != nullptr) {
    Result<std::int64_t> released_at = release_time(site, platform, *release, bytes, signed_at);
    if (!released_at) return std::move(released_at).error();
    Result<std::string> signed_file =
        sign_release(*signing, bytes, platform, release->number, *released_at, signed_at);
    if (!signed_file) return std::move(signed_file).error();
    signature = std::move(signed_file).value();
  }

  // Signature, copy, manifest, number: each written only once what it
  // vouches for or names is on stable storage, the manifest as the step that
  // makes the release live. Stopped before the manifest, the site still
  // serves the previous manifest, whose own signature is untouched, and a
  // launcher that reads the new manifest finds its signature already there.
  // gc removes the signature a stopped run leaves without its manifest.
  if (signature) {
    Result<fs::path> wrote = write_signature(site, platform, bytes, *signature);
    if (!wrote) return std::move(wrote).error();
    placed.signature = std::move(wrote).value();
    placed.signature_expiry = expiry_text(expires_at(*signing, signed_at));
  }
  // The manifest being replaced stays on the site as a release copy: gc
  // keeps the chunks of the last releases it finds there.
  Result<std::optional<fs::path>> kept = keep_current_release(site, platform, bytes);
  if (!kept) return std::move(kept).error();
  placed.kept_release = kept->value_or(fs::path());
  Result<void> done = add_context(write_atomic(placed.manifest, bytes),
                                  [&] { return "cannot write " + path_text(placed.manifest); });
  if (!done) return std::move(done).error();
  if (Result<void> recorded = record_release_number(site, platform, release->number); !recorded) {
    return std::move(recorded).error();
  }
  return placed;
}

}  // namespace quellan::site
