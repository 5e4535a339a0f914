/*
 * Turns a release the site still keeps back into its current one. The site lock is taken before
 * the first lookup and held until promote returns, so the number worked out for the label cannot
 * be given to another release in between. Under it the kept manifest is found and read, its chunks
 * are looked for in the store, its label is changed, and the new bytes go to place_release. That
 * last call is the first to change any release, so a refusal before it leaves them as they were.
 */
#include "release_promotion.hpp"

#include <optional>
#include <regex>
#include <set>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "patch/src/manifest.hpp"
#include "patch/src/path_text.hpp"
#include "release_history.hpp"
#include "site_lock.hpp"
#include "site_manifests.hpp"
#include "site_paths.hpp"

namespace quellan::site {

namespace {

namespace fs = std::filesystem;

// The kept release numbered `number`: the current manifest or a copy.
Result<fs::path> kept_release_path(const fs::path& site, Platform platform, std::uint64_t number) {
  Result<std::uint64_t> current = current_release_number(site, platform);
  if (!current) return std::move(current).error();
  const fs::path manifest = manifest_file(site, platform);
  std::error_code code;
  const bool has_manifest = fs::is_regular_file(manifest, code);
  // The number alone does not prove there is a current manifest: with none on disk,
  // current_release_number still returns the highest number given, which may belong to a copy. The
  // file must exist too, or the copies are searched.
  if (has_manifest && *current == number) return manifest;
  Result<std::vector<Release>> copies = list_release_copies(site, platform);
  if (!copies) return std::move(copies).error();
  // Gathered for the error message only. A set sorts the numbers and merges a current release that
  // also has a copy: copies 3 and 5 with current 6 read "3, 5, 6".
  std::set<std::uint64_t> kept;
  for (const Release& copy : *copies) {
    if (copy.sequence == number) return copy.path;
    kept.insert(copy.sequence);
  }
  if (has_manifest && *current > 0) kept.insert(*current);
  std::string listed;
  for (const std::uint64_t release : kept) {
    listed += (listed.empty() ? "" : ", ") + std::to_string(release);
  }
  return EngineError::message("release {} of {} is not kept in {}; {}",
                              {std::to_string(number), platform_name(platform), path_text(site),
                               listed.empty() ? "it keeps no release of " + std::string(platform_name(platform))
                                              : "kept: " + listed});
}

// The chunks `manifest` names that the site's store lacks, in manifest order.
std::vector<std::string> missing_chunks(const fs::path& site, const Manifest& manifest,
                                        std::size_t& distinct) {
  // Files can share chunks, so each id is looked up and counted once: a launcher with chunks a, b
  // and a game file with b, c give distinct = 3. A chunk whose lookup fails counts as missing.
  std::set<std::string> seen;
  std::vector<std::string> missing;
  const auto look = [&](const FileEntry& entry) {
    for (const ChunkRef& chunk : entry.chunks) {
      if (!seen.insert(chunk.hash).second) continue;
      std::error_code code;
      if (!fs::is_regular_file(chunk_file(site, chunk.hash), code)) missing.push_back(chunk.hash);
    }
  };
  look(manifest.launcher);
  for (const FileEntry& entry : manifest.game) look(entry);
  distinct = seen.size();
  return missing;
}

}  // namespace

std::string promoted_label(std::string_view label, std::uint64_t number, std::uint64_t from) {
  static const std::regex EARLIER(R"( \(release [0-9]+, promoted from release [0-9]+\)$)");
  std::string base(label);
  std::smatch found;
  if (std::regex_search(base, found, EARLIER)) base.erase(static_cast<std::size_t>(found.position(0)));
  return base + " (release " + std::to_string(number) + ", promoted from release " +
         std::to_string(from) + ")";
}

Result<PromoteReport> promote(const PromoteRequest& request) {
  std::error_code code;
  if (!fs::is_directory(request.site, code)) {
    return EngineError::message("site {} is not a directory", {path_text(request.site)});
  }
  Result<SiteLock> lock = SiteLock::take(request.site);
  if (!lock) return std::move(lock).error();

  Result<fs::path> path = kept_release_path(request.site, request.platform, request.release);
  if (!path) return std::move(path).error();
  SiteManifest kept = read_site_manifest(request.platform, *path);
  if (!kept.manifest) return std::move(kept.manifest).error();
  Manifest manifest = std::move(kept.manifest).value();

  std::size_t distinct = 0;
  // place_release relies on its caller for the presence of every chunk, so this check must come
  // first; without it, launchers could be served a manifest they cannot finish downloading.
  const std::vector<std::string> missing = missing_chunks(request.site, manifest, distinct);
  if (!missing.empty()) {
    return EngineError::message(
        "cannot promote release {} of {}: {} of the {} chunks it names are no longer in {} (gc removed them), the first {}",
        {std::to_string(request.release), platform_name(request.platform), std::to_string(missing.size()),
         std::to_string(distinct), path_text(request.site), missing.front()});
  }

  // The label needs the number before the bytes exist, while next_release needs the bytes to give
  // one. So the number is worked out here as one past the current, 9 when 8 is current, and
  // compared with next_release's answer below.
  Result<std::uint64_t> current = current_release_number(request.site, request.platform);
  if (!current) return std::move(current).error();
  const std::uint64_t number = *current + 1;
  manifest.version = promoted_label(manifest.version, number, request.release);
  // Must follow the label change, since the label is part of the bytes that are hashed and signed.
  Result<std::string> document = manifest_document(manifest, request.platform, "promote");
  if (!document) return std::move(document).error();

  // Only a current manifest labelled by hand as this promotion could hold
  // these bytes; taking its number would make the label false.
  Result<NextRelease> next = next_release(
      request.site, request.platform,
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(document->data()), document->size()));
  if (!next) return std::move(next).error();
  // place_release asks next_release again for the same bytes and, with the lock still held, gets
  // the number checked here. Label, signature and recorded number therefore agree.
  if (next->same_as_current || next->number != number) {
    return EngineError::message("cannot promote release {} of {}: the current manifest already is {}",
                                {std::to_string(request.release), platform_name(request.platform), manifest.version});
  }

  PromoteReport report{manifest.version, {}};
  Result<PlacedRelease> placed =
      place_release(request.site, request.platform, *document, request.signing);
  if (!placed) return std::move(placed).error();
  report.placed = std::move(placed).value();
  return report;
}

}  // namespace quellan::site
