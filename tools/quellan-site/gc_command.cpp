// quellan-site gc SITE [--keep N] [--dry-run]: removes the chunks that none
// of the last N releases of any platform names (the current manifest counts
// as the newest release, the copies in releases/ as the earlier ones, see
// release_history.hpp), the release copies older than those, the signatures
// of manifests that are none of those releases (an earlier release's, or one
// a stopped publish wrote before its manifest), and the temporary files an
// interrupted publish left behind (the ".part" files of write_atomic, in the
// store, beside the manifests, among the release copies and the signatures).
// A kept release keeps its signature too: a launcher that read that manifest
// just before a publish asks for its signature next. N is 2 by default, so a
// launcher midway through the previous release can finish it; --keep 1 keeps
// the current releases only.
//
// Refuses to remove anything unless every kept manifest reads: a chunk is
// only known to be unused when every manifest naming chunks has been read. A
// site with chunks but no current manifest is refused too, since that would
// empty the store. Files that are neither chunks, release copies, signatures
// nor temporary files are left alone.
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "commands.hpp"
#include "files/os_error.hpp"
#include "files/write_atomic.hpp"
#include "patch/src/chunk/chunk_id.hpp"
#include "options.hpp"
#include "patch/src/remote_layout.hpp"
#include "quantities.hpp"
#include "release_history.hpp"
#include "site_lock.hpp"
#include "site_manifests.hpp"
#include "site_paths.hpp"
#include "tool_output.hpp"
#include "patch/src/path_safety.hpp"
#include "patch/src/path_text.hpp"

namespace quellan::site {

namespace {

namespace fs = std::filesystem;

constexpr std::array<OptionRule, 2> OPTIONS = {{{"--dry-run", false}, {"--keep", true}}};
constexpr std::uint64_t DEFAULT_KEEP = 2;
// Far more releases than anyone keeps; the bound only keeps the number sane.
constexpr std::uint64_t MOST_KEPT = 1'000'000;

struct Removal {
  enum class Kind { Chunk, Release, Signature, Temporary };
  fs::path path;
  std::uint64_t bytes = 0;
  Kind kind = Kind::Temporary;
};

// What the kept releases keep: the chunks they name, the hashes of each
// platform's kept manifests (the signatures a launcher may still ask for),
// and the release copies older than them.
struct InUse {
  std::unordered_set<std::string> chunks;
  std::map<Platform, std::set<std::string>> manifest_hashes;
  std::set<fs::path> old_copies;
};

void add_chunks(const Manifest& manifest, InUse& in_use) {
  for (const ChunkRef& chunk : manifest.launcher.chunks) in_use.chunks.insert(chunk.hash);
  for (const FileEntry& entry : manifest.game) {
    for (const ChunkRef& chunk : entry.chunks) in_use.chunks.insert(chunk.hash);
  }
}

EngineError unreadable(const SiteManifest& site_manifest) {
  return EngineError::wrap(render_error(site_manifest.manifest.error()) +
                           "; gc removes nothing while a manifest cannot be read");
}

// Adds what the last `keep` releases of `platform` keep; `current` is its
// manifest as read, if it has one.
Result<void> keep_releases(const fs::path& site, Platform platform, const SiteManifest* current,
                           std::uint64_t keep, InUse& in_use) {
  Result<std::vector<Release>> copies = list_release_copies(site, platform);
  if (!copies) return std::move(copies).error();
  std::optional<Release> served;
  if (current != nullptr) served = Release{0, chunk_id(current->bytes), current->path};
  const std::vector<Release> releases = release_order(*copies, served);
  const std::size_t first_kept = releases.size() > keep ? releases.size() - keep : 0;
  std::set<std::string>& kept_hashes = in_use.manifest_hashes[platform];
  for (std::size_t i = first_kept; i < releases.size(); ++i) {
    const Release& release = releases[i];
    kept_hashes.insert(release.hash);
    if (current != nullptr && release.path == current->path) {
      add_chunks(*current->manifest, in_use);
      continue;
    }
    const SiteManifest copy = read_site_manifest(platform, release.path);
    if (!copy.manifest) return unreadable(copy);
    add_chunks(*copy.manifest, in_use);
  }
  // A copy of a kept release (the same manifest published again later) is
  // that release, and stays.
  for (const Release& copy : *copies) {
    if (!kept_hashes.contains(copy.hash)) in_use.old_copies.insert(copy.path);
  }
  return {};
}

// What the kept releases keep, or the problems that make that unknown.
Result<InUse> read_in_use(const fs::path& site, std::uint64_t keep) {
  const std::vector<SiteManifest> manifests = read_site_manifests(site, std::nullopt);
  if (manifests.empty()) {
    return EngineError::message("no manifest in {}; gc would remove every chunk, so it removes nothing",
                                {path_text(download_dir(site))});
  }
  for (const SiteManifest& site_manifest : manifests) {
    if (!site_manifest.manifest) return unreadable(site_manifest);
  }
  InUse in_use;
  for (const Platform platform : ALL_PLATFORMS) {
    const auto current = std::find_if(manifests.begin(), manifests.end(),
                                      [&](const SiteManifest& m) { return m.platform == platform; });
    Result<void> kept = keep_releases(site, platform, current == manifests.end() ? nullptr : &*current,
                                      keep, in_use);
    if (!kept) return std::move(kept).error();
  }
  return in_use;
}

// Which kind of file to remove `name` is, or nothing to keep it.
using Classifier = std::function<std::optional<Removal::Kind>(const std::string& name)>;

// The files of `directory` that `classify` picks. A missing directory has
// nothing to remove.
Result<void> collect(const fs::path& directory, const Classifier& classify,
                     std::vector<Removal>& removals) {
  std::error_code code;
  if (!fs::exists(directory, code) && !code) return {};
  fs::directory_iterator it(directory, code);
  if (code) return os_error(code).with_context("cannot list " + path_text(directory));
  for (; it != fs::directory_iterator(); it.increment(code)) {
    const std::optional<Removal::Kind> kind = classify(path_text(it->path().filename()));
    if (!kind) continue;
    std::error_code size_code;
    const std::uintmax_t bytes = it->is_regular_file(size_code) ? it->file_size(size_code) : 0;
    removals.push_back({it->path(), size_code ? 0 : bytes, *kind});
  }
  if (code) return os_error(code).with_context("cannot list " + path_text(directory));
  return {};
}

std::optional<Removal::Kind> temporary(const std::string& name) {
  if (is_part_name(name)) return Removal::Kind::Temporary;
  return std::nullopt;
}

// Everything gc removes from the site.
Result<std::vector<Removal>> collect_removals(const fs::path& site, const InUse& in_use) {
  std::vector<Removal> removals;
  Result<void> listed = collect(chunk_store_dir(site), [&](const std::string& name) {
    if (is_chunk_id(name) && !in_use.chunks.contains(name)) return std::optional(Removal::Kind::Chunk);
    return temporary(name);
  }, removals);
  for (const Platform platform : ALL_PLATFORMS) {
    if (listed) listed = collect(manifest_file(site, platform).parent_path(), temporary, removals);
    if (listed) {
      listed = collect(release_dir(site, platform), [&](const std::string& name) {
        if (in_use.old_copies.contains(release_dir(site, platform) / name)) {
          return std::optional(Removal::Kind::Release);
        }
        return temporary(name);
      }, removals);
    }
    // A platform without releases keeps no signature.
    const auto found = in_use.manifest_hashes.find(platform);
    const std::set<std::string> none;
    const std::set<std::string>& kept = found == in_use.manifest_hashes.end() ? none : found->second;
    if (listed) {
      listed = collect(signature_dir(site, platform), [&](const std::string& name) {
        const std::optional<std::string_view> hash = signed_manifest_hash(name);
        if (hash && !kept.contains(std::string(*hash))) return std::optional(Removal::Kind::Signature);
        return temporary(name);
      }, removals);
    }
  }
  if (!listed) return std::move(listed).error();
  return removals;
}

std::string plural(std::uint64_t count, std::string_view one) {
  return with_separators(count) + " " + std::string(one) + (count == 1 ? "" : "s");
}

}  // namespace

int run_gc(Args args) {
  Result<ParsedOptions> options = parse_options(args, OPTIONS);
  if (!options) return usage_error(GC_COMMAND, render_error(options.error()));
  if (options->positionals().size() != 1) return usage_error(GC_COMMAND);
  std::uint64_t keep = DEFAULT_KEEP;
  if (const auto text = options->value("--keep")) {
    const std::optional<std::uint64_t> number = parse_whole_number(*text, 1, MOST_KEPT);
    if (!number) {
      return usage_error(GC_COMMAND, "--keep must be a whole number from 1 to " + with_separators(MOST_KEPT));
    }
    keep = *number;
  }
  const fs::path site = path_from_utf8(options->positionals().front());
  const bool dry_run = options->flag("--dry-run");
  std::error_code code;
  if (!fs::is_directory(site, code)) {
    return report_failure(EngineError::message("site {} is not a directory", {path_text(site)}));
  }

  // A publish that ran meanwhile would have its new chunks removed before
  // its manifest names them. A dry run removes nothing and needs no lock
  // (nor a writable site).
  std::optional<SiteLock> lock;
  if (!dry_run) {
    Result<SiteLock> taken = SiteLock::take(site);
    if (!taken) return report_failure(taken.error());
    lock.emplace(std::move(taken).value());
  }
  Result<InUse> in_use = read_in_use(site, keep);
  if (!in_use) return report_failure(in_use.error());
  Result<std::vector<Removal>> removals = collect_removals(site, *in_use);
  if (!removals) return report_failure(removals.error());

  std::uint64_t chunks = 0;
  std::uint64_t chunk_bytes = 0;
  std::uint64_t releases = 0;
  std::uint64_t signatures = 0;
  std::uint64_t temporaries = 0;
  int status = 0;
  for (const Removal& removal : *removals) {
    if (!dry_run && !fs::remove(removal.path, code) && code) {
      status = report_failure(os_error(code).with_context("cannot remove " + path_text(removal.path)));
      continue;
    }
    std::printf("%s %s\n", dry_run ? "would remove" : "removed", path_text(removal.path).c_str());
    switch (removal.kind) {
      case Removal::Kind::Chunk:
        chunks += 1;
        chunk_bytes += removal.bytes;
        break;
      case Removal::Kind::Release:
        releases += 1;
        break;
      case Removal::Kind::Signature:
        signatures += 1;
        break;
      case Removal::Kind::Temporary:
        temporaries += 1;
        break;
    }
  }
  const std::string kept_releases =
      keep == 1 ? "the current release" : "the last " + with_separators(keep) + " releases";
  std::printf("%s %s (%s), %s, %s and %s; %s chunks named by %s of each platform\n",
              dry_run ? "would remove" : "removed", plural(chunks, "unused chunk").c_str(),
              short_byte_amount(chunk_bytes).c_str(), plural(releases, "old release").c_str(),
              plural(signatures, "old signature").c_str(),
              plural(temporaries, "temporary file").c_str(),
              with_separators(in_use->chunks.size()).c_str(),
              kept_releases.c_str());
  const int output = finish_output();
  return status != 0 ? status : output;
}

}  // namespace quellan::site
