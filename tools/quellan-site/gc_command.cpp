// quellan-site gc SITE [--dry-run]: removes the chunks that no manifest of the
// site names, and the temporary files an interrupted publish left behind (the
// ".part" files of write_atomic, in the store and beside the manifests).
// Refuses to remove anything unless every manifest present reads: a chunk
// is only known to be unused when every manifest has been read. A site with
// chunks but no manifest is refused too, since that would empty the store.
// Files in the store that are neither chunks nor temporary files are left
// alone.
#include <array>
#include <cstdio>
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
  fs::path path;
  std::uint64_t bytes = 0;
  bool chunk = false;  // else a temporary (".part") file
};

// Every chunk id the manifests name, or the problems that make that unknown.
Result<std::unordered_set<std::string>> chunks_in_use(const fs::path& site) {
  const std::vector<SiteManifest> manifests = read_site_manifests(site, std::nullopt);
  if (manifests.empty()) {
    return EngineError::message("no manifest in {}; gc would remove every chunk, so it removes nothing",
                                {download_dir(site).string()});
  }
  std::unordered_set<std::string> in_use;
  for (const SiteManifest& site_manifest : manifests) {
    if (!site_manifest.manifest) {
      return EngineError::wrap(render_error(site_manifest.manifest.error()) +
                               "; gc removes nothing while a manifest cannot be read");
    }
    const Manifest& manifest = *site_manifest.manifest;
    for (const ChunkRef& chunk : manifest.launcher.chunks) in_use.insert(chunk.hash);
    for (const FileEntry& entry : manifest.game) {
      for (const ChunkRef& chunk : entry.chunks) in_use.insert(chunk.hash);
    }
  }
  return in_use;
}

// The files of `directory` to remove: ".part" files, and with `in_use`
// also chunks not in it. A missing directory has nothing to remove.
Result<void> collect(const fs::path& directory, const std::unordered_set<std::string>* in_use,
                     std::vector<Removal>& removals) {
  std::error_code code;
  if (!fs::exists(directory, code) && !code) return {};
  fs::directory_iterator it(directory, code);
  if (code) return os_error(code).with_context("cannot list " + directory.string());
  for (; it != fs::directory_iterator(); it.increment(code)) {
    const std::string name = it->path().filename().string();
    const bool temporary = is_part_name(name);
    const bool unused_chunk = in_use != nullptr && is_chunk_id(name) && !in_use->contains(name);
    if (!temporary && !unused_chunk) continue;
    std::error_code size_code;
    const std::uintmax_t bytes = it->is_regular_file(size_code) ? it->file_size(size_code) : 0;
    removals.push_back({it->path(), size_code ? 0 : bytes, unused_chunk});
  }
  if (code) return os_error(code).with_context("cannot list " + directory.string());
  return {};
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
  Result<std::unordered_set<std::string>> in_use = chunks_in_use(site);
  if (!in_use) return report_failure(in_use.error());

  std::vector<Removal> removals;
  Result<void> listed = collect(chunk_store_dir(site), &*in_use, removals);
  for (const Platform platform : ALL_PLATFORMS) {
    if (listed) listed = collect(manifest_file(site, platform).parent_path(), nullptr, removals);
  }
  if (!listed) return report_failure(listed.error());

  std::uint64_t chunks = 0;
  std::uint64_t chunk_bytes = 0;
  std::uint64_t temporaries = 0;
  int status = 0;
  for (const Removal& removal : removals) {
    if (!dry_run && !fs::remove(removal.path, code) && code) {
      status = report_failure(os_error(code).with_context("cannot remove " + removal.path.string()));
      continue;
    }
    std::printf("%s %s\n", dry_run ? "would remove" : "removed", removal.path.c_str());
    if (removal.chunk) {
      chunks += 1;
      chunk_bytes += removal.bytes;
    } else {
      temporaries += 1;
    }
  }
  std::printf("%s %s unused chunk%s (%s) and %s temporary file%s; %s chunks named by the manifests\n",
              dry_run ? "would remove" : "removed", with_separators(chunks).c_str(),
              chunks == 1 ? "" : "s", short_byte_amount(chunk_bytes).c_str(),
              with_separators(temporaries).c_str(), temporaries == 1 ? "" : "s",
              with_separators(in_use->size()).c_str());
  const int output = finish_output();
  return status != 0 ? status : output;
}

}  // namespace quellan::site
