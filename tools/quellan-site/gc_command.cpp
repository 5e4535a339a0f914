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
// the current releases only. --json prints one line of JSON instead of the
// list and the summary: the summary's figures and the paths removed.
//
// Refuses to remove anything unless every kept manifest reads: a chunk is
// only known to be unused when every manifest naming chunks has been read. A
// site with chunks but no current manifest is refused too, since that would
// empty the store. Files that are neither chunks, release copies, signatures
// nor temporary files are left alone.
//
// Never goes through a link (gc_folders.hpp): a link in place of one of the
// folders it lists or of a file of the site's layout in them (a manifest, a
// chunk, a release copy, a signature, a temporary file) is refused before
// any manifest is read, so gc removes nothing at all; the removals go
// through the folders' open handles.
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
#include "json_line.hpp"
#include "files/dir_handle.hpp"
#include "files/entry_status.hpp"
#include "files/write_atomic.hpp"
#include "gc_folders.hpp"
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

constexpr std::array<OptionRule, 3> OPTIONS = {{{"--dry-run", false}, {"--keep", true}, {"--json", false}}};
constexpr std::uint64_t DEFAULT_KEEP = 2;
// Far more releases than anyone keeps; the bound only keeps the number sane.
constexpr std::uint64_t MOST_KEPT = 1'000'000;
// The file name of a platform's manifest (manifest_file).
constexpr std::string_view MANIFEST_NAME = "manifest.json";

struct Removal {
  enum class Kind { Chunk, Release, Signature, Temporary };
  const GcFolder* folder = nullptr;  // removed through its handle
  std::string name;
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

// A name of the site's layout in one of gc's folders: what gc removes (or
// keeps) there has such a name, and a link under one is refused.
using LayoutName = bool (*)(const std::string& name);

bool chunk_store_name(const std::string& name) { return is_chunk_id(name) || is_part_name(name); }

bool platform_folder_name(const std::string& name) {
  return name == MANIFEST_NAME || is_part_name(name);
}

bool release_copy_name(const std::string& name) {
  return parse_release_copy_name(name).has_value() || is_part_name(name);
}

bool signature_name(const std::string& name) {
  return signed_manifest_hash(name).has_value() || is_part_name(name);
}

// An entry of a layout name, looked at as itself.
struct Entry {
  std::string name;
  std::optional<EntryStatus> status;  // nothing when it went meanwhile
};

// A folder gc removes files from, with the entries of layout names in it.
struct Listed {
  GcFolder folder;
  std::vector<Entry> entries;
};

Result<Listed> list_layout(Result<GcFolder> opened, LayoutName layout_name) {
  if (!opened) return std::move(opened).error();
  Listed listed{std::move(opened).value(), {}};
  if (!listed.folder.handle) return listed;
  Result<std::vector<DirEntry>> entries = listed.folder.handle->list();
  if (!entries) {
    return std::move(entries).error().with_context("cannot list " + path_text(listed.folder.path));
  }
  for (DirEntry& entry : *entries) {
    if (!layout_name(entry.name)) continue;
    Result<std::optional<EntryStatus>> status = gc_entry_status(listed.folder, entry.name);
    if (!status) return std::move(status).error();
    listed.entries.push_back({std::move(entry.name), *status});
  }
  return listed;
}

struct PlatformListing {
  Platform platform = Platform::LinuxX86_64;
  Listed folder;  // download/{platform}: its manifest and temporary files
  Listed releases;
  Listed signatures;
};

struct SiteListing {
  Listed chunks;
  std::vector<PlatformListing> platforms;  // in ALL_PLATFORMS order
};

// Every folder gc removes files from, listed through folder handles: any
// link in the site's layout is refused here, before a manifest is read or
// anything is removed.
Result<SiteListing> list_site(const fs::path& site) {
  Result<GcFolder> root = open_gc_site(site);
  if (!root) return std::move(root).error();
  Result<GcFolder> download = open_gc_folder(*root, download_dir(site));
  if (!download) return std::move(download).error();
  Result<Listed> chunks =
      list_layout(open_gc_folder(*download, chunk_store_dir(site)), chunk_store_name);
  if (!chunks) return std::move(chunks).error();
  SiteListing listing{std::move(chunks).value(), {}};
  for (const Platform platform : ALL_PLATFORMS) {
    Result<GcFolder> folder = open_gc_folder(*download, manifest_file(site, platform).parent_path());
    if (!folder) return std::move(folder).error();
    Result<Listed> releases =
        list_layout(open_gc_folder(*folder, release_dir(site, platform)), release_copy_name);
    if (!releases) return std::move(releases).error();
    Result<Listed> signatures =
        list_layout(open_gc_folder(*folder, signature_dir(site, platform)), signature_name);
    if (!signatures) return std::move(signatures).error();
    Result<Listed> files = list_layout(std::move(folder), platform_folder_name);
    if (!files) return std::move(files).error();
    listing.platforms.push_back({platform, std::move(files).value(), std::move(releases).value(),
                                 std::move(signatures).value()});
  }
  return listing;
}

// Which kind of file to remove `name` is, or nothing to keep it.
using Classifier = std::function<std::optional<Removal::Kind>(const std::string& name)>;

// The entries of `listed` that `classify` picks.
void pick(const Listed& listed, const Classifier& classify, std::vector<Removal>& removals) {
  for (const Entry& entry : listed.entries) {
    const std::optional<Removal::Kind> kind = classify(entry.name);
    if (!kind) continue;
    const bool file = entry.status && entry.status->kind == EntryKind::File;
    removals.push_back({&listed.folder, entry.name, listed.folder.path / path_from_utf8(entry.name),
                        file ? entry.status->size : 0, *kind});
  }
}

std::optional<Removal::Kind> temporary(const std::string& name) {
  if (is_part_name(name)) return Removal::Kind::Temporary;
  return std::nullopt;
}

// Everything gc removes from the site.
std::vector<Removal> collect_removals(const fs::path& site, const SiteListing& listing,
                                      const InUse& in_use) {
  std::vector<Removal> removals;
  pick(listing.chunks, [&](const std::string& name) {
    if (is_chunk_id(name) && !in_use.chunks.contains(name)) return std::optional(Removal::Kind::Chunk);
    return temporary(name);
  }, removals);
  for (const PlatformListing& platform : listing.platforms) {
    pick(platform.folder, temporary, removals);
    pick(platform.releases, [&](const std::string& name) {
      if (in_use.old_copies.contains(release_dir(site, platform.platform) / name)) {
        return std::optional(Removal::Kind::Release);
      }
      return temporary(name);
    }, removals);
    // A platform without releases keeps no signature.
    const auto found = in_use.manifest_hashes.find(platform.platform);
    const std::set<std::string> none;
    const std::set<std::string>& kept = found == in_use.manifest_hashes.end() ? none : found->second;
    pick(platform.signatures, [&](const std::string& name) {
      const std::optional<std::string_view> hash = signed_manifest_hash(name);
      if (hash && !kept.contains(std::string(*hash))) return std::optional(Removal::Kind::Signature);
      return temporary(name);
    }, removals);
  }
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
  const bool json = options->flag("--json");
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
  // Every folder is listed, and every link refused, before anything is read
  // or removed.
  Result<SiteListing> listing = list_site(site);
  if (!listing) return report_failure(listing.error());
  Result<InUse> in_use = read_in_use(site, keep);
  if (!in_use) return report_failure(in_use.error());
  const std::vector<Removal> removals = collect_removals(site, *listing, *in_use);

  std::uint64_t chunks = 0;
  std::uint64_t chunk_bytes = 0;
  std::uint64_t releases = 0;
  std::uint64_t signatures = 0;
  std::uint64_t temporaries = 0;
  std::vector<std::string> removed_paths;
  int status = 0;
  for (const Removal& removal : removals) {
    if (!dry_run) {
      // Through the folder's handle: a link swapped in for the file since it
      // was looked at is removed as itself, never followed.
      if (Result<void> removed = removal.folder->handle->remove_entry(removal.name); !removed) {
        status = report_failure(
            std::move(removed).error().with_context("cannot remove " + path_text(removal.path)));
        continue;
      }
    }
    removed_paths.push_back(path_text(removal.path));
    if (!json) std::printf("%s %s\n", dry_run ? "would remove" : "removed", removed_paths.back().c_str());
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
  if (json) {
    JsonLine line;
    line.boolean("dry_run", dry_run)
        .number("keep", keep)
        .number("unused_chunks", chunks)
        .number("unused_chunk_bytes", chunk_bytes)
        .number("old_releases", releases)
        .number("old_signatures", signatures)
        .number("temporary_files", temporaries)
        .number("chunks_in_use", in_use->chunks.size())
        .texts(dry_run ? "would_remove" : "removed", removed_paths);
    std::printf("%s\n", line.object().c_str());
    const int output = finish_output();
    return status != 0 ? status : output;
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
