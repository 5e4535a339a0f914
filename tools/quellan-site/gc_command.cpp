// quellan-site gc SITE [--dry-run]: removes the chunks that no manifest of the
// site names, the signatures of manifests that are no longer the current one
// of their platform (an earlier release's, or one a stopped publish wrote
// before its manifest), and the temporary files an interrupted publish left
// behind (the ".part" files of write_atomic, in the store, beside the
// manifests and among the signatures). Refuses to remove anything unless
// every manifest present reads: a chunk is only known to be unused when
// every manifest has been read. A site with chunks but no manifest is refused
// too, since that would empty the store. Files that are neither chunks,
// signatures nor temporary files are left alone.
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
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
#include "site_lock.hpp"
#include "site_manifests.hpp"
#include "site_paths.hpp"
#include "tool_output.hpp"

namespace quellan::site {

namespace {

namespace fs = std::filesystem;

constexpr std::array<OptionRule, 1> OPTIONS = {{{"--dry-run", false}}};

struct Removal {
  enum class Kind { Chunk, Signature, Temporary };
  fs::path path;
  std::uint64_t bytes = 0;
  Kind kind = Kind::Temporary;
};

// What the site's manifests keep: the chunks they name, and the hash of each
// platform's current manifest, whose signature is the only one of that
// platform a launcher can ask for.
struct InUse {
  std::unordered_set<std::string> chunks;
  std::map<Platform, std::string> manifest_hashes;
};

// What the manifests keep, or the problems that make that unknown.
Result<InUse> read_in_use(const fs::path& site) {
  const std::vector<SiteManifest> manifests = read_site_manifests(site, std::nullopt);
  if (manifests.empty()) {
    return EngineError::message("no manifest in {}; gc would remove every chunk, so it removes nothing",
                                {download_dir(site).string()});
  }
  InUse in_use;
  for (const SiteManifest& site_manifest : manifests) {
    if (!site_manifest.manifest) {
      return EngineError::wrap(render_error(site_manifest.manifest.error()) +
                               "; gc removes nothing while a manifest cannot be read");
    }
    const Manifest& manifest = *site_manifest.manifest;
    for (const ChunkRef& chunk : manifest.launcher.chunks) in_use.chunks.insert(chunk.hash);
    for (const FileEntry& entry : manifest.game) {
      for (const ChunkRef& chunk : entry.chunks) in_use.chunks.insert(chunk.hash);
    }
    in_use.manifest_hashes[site_manifest.platform] = chunk_id(site_manifest.bytes);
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
  if (code) return os_error(code).with_context("cannot list " + directory.string());
  for (; it != fs::directory_iterator(); it.increment(code)) {
    const std::optional<Removal::Kind> kind = classify(it->path().filename().string());
    if (!kind) continue;
    std::error_code size_code;
    const std::uintmax_t bytes = it->is_regular_file(size_code) ? it->file_size(size_code) : 0;
    removals.push_back({it->path(), size_code ? 0 : bytes, *kind});
  }
  if (code) return os_error(code).with_context("cannot list " + directory.string());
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
    // A platform without a manifest keeps no signature.
    const auto current = in_use.manifest_hashes.find(platform);
    const std::string kept = current == in_use.manifest_hashes.end() ? "" : current->second;
    if (listed) {
      listed = collect(signature_dir(site, platform), [&](const std::string& name) {
        const std::optional<std::string_view> hash = signed_manifest_hash(name);
        if (hash && *hash != kept) return std::optional(Removal::Kind::Signature);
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
  const fs::path site{std::string(options->positionals().front())};
  const bool dry_run = options->flag("--dry-run");
  std::error_code code;
  if (!fs::is_directory(site, code)) {
    return report_failure(EngineError::message("site {} is not a directory", {site.string()}));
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
  Result<InUse> in_use = read_in_use(site);
  if (!in_use) return report_failure(in_use.error());
  Result<std::vector<Removal>> removals = collect_removals(site, *in_use);
  if (!removals) return report_failure(removals.error());

  std::uint64_t chunks = 0;
  std::uint64_t chunk_bytes = 0;
  std::uint64_t signatures = 0;
  std::uint64_t temporaries = 0;
  int status = 0;
  for (const Removal& removal : *removals) {
    if (!dry_run && !fs::remove(removal.path, code) && code) {
      status = report_failure(os_error(code).with_context("cannot remove " + removal.path.string()));
      continue;
    }
    std::printf("%s %s\n", dry_run ? "would remove" : "removed", removal.path.c_str());
    switch (removal.kind) {
      case Removal::Kind::Chunk:
        chunks += 1;
        chunk_bytes += removal.bytes;
        break;
      case Removal::Kind::Signature:
        signatures += 1;
        break;
      case Removal::Kind::Temporary:
        temporaries += 1;
        break;
    }
  }
  std::printf("%s %s (%s), %s and %s; %s chunks named by the manifests\n",
              dry_run ? "would remove" : "removed", plural(chunks, "unused chunk").c_str(),
              short_byte_amount(chunk_bytes).c_str(), plural(signatures, "old signature").c_str(),
              plural(temporaries, "temporary file").c_str(),
              with_separators(in_use->chunks.size()).c_str());
  const int output = finish_output();
  return status != 0 ? status : output;
}

}  // namespace quellan::site
