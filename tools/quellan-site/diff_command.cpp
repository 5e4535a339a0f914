// quellan-site diff OLD NEW [--platform ID]: what a player on release OLD
// downloads for release NEW (release_diff.hpp). OLD and NEW are each a
// manifest file or a site folder, whose download/{platform}/manifest.json is
// read (linux-x86_64 unless --platform says otherwise; --platform has no
// effect on a manifest file). Prints the files added, changed and removed,
// the launcher and the game's program when they changed, then a summary. The
// new chunks' compressed bytes are the sizes of their files in NEW's chunk
// store; for a NEW given as a manifest file only their uncompressed bytes are
// known, and the summary says so. Every text from a manifest is shown with
// its control characters written out. --json prints it all as one line of
// JSON instead.
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

#include "commands.hpp"
#include "json_line.hpp"
#include "options.hpp"
#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/escape_controls.hpp"
#include "quantities.hpp"
#include "release_diff.hpp"
#include "site_manifests.hpp"
#include "site_paths.hpp"
#include "tool_output.hpp"
#include "patch/src/path_safety.hpp"

namespace quellan::site {

namespace {

namespace fs = std::filesystem;

constexpr std::array<OptionRule, 2> OPTIONS = {{{"--platform", true}, {"--json", false}}};

// A release as given on the command line.
struct Side {
  std::optional<fs::path> site;  // when a site folder was given
  SiteManifest manifest;
};

Side read_side(const fs::path& given, Platform platform) {
  std::error_code code;
  if (fs::is_directory(given, code)) return {given, read_site_manifest(platform, manifest_file(given, platform))};
  return {std::nullopt, read_site_manifest(platform, given)};
}

std::string shown(std::string_view text) { return escape_controls(text); }

// The stored bytes of `chunks` in the store of `site`.
Result<std::uint64_t> compressed_bytes(const fs::path& site, const std::vector<ChunkRef>& chunks) {
  std::uint64_t total = 0;
  for (const ChunkRef& chunk : chunks) {
    if (!is_chunk_id(chunk.hash)) {
      return EngineError::message("the new manifest names a chunk id {} that is not 64 lower-case hexadecimal characters",
                                  {chunk.hash});
    }
    const fs::path file = chunk_file(site, chunk.hash);
    std::error_code code;
    const std::uintmax_t size = fs::file_size(file, code);
    if (code) {
      return EngineError::message("chunk {} of the new release is not in the site: {}",
                                  {chunk.hash, code.message()});
    }
    total += size;
  }
  return total;
}

void print_changes(const Manifest& old_release, const Manifest& new_release, const ReleaseDiff& diff) {
  std::printf("from release %s to release %s\n", shown(old_release.version).c_str(),
              shown(new_release.version).c_str());
  for (const FileChange& change : diff.added) {
    std::printf("added %s (%s bytes)\n", shown(change.path).c_str(),
                with_separators(change.new_size).c_str());
  }
  for (const FileChange& change : diff.changed) {
    std::printf("changed %s (%s -> %s bytes)\n", shown(change.path).c_str(),
                with_separators(change.old_size).c_str(), with_separators(change.new_size).c_str());
  }
  for (const FileChange& change : diff.removed) {
    std::printf("removed %s\n", shown(change.path).c_str());
  }
  if (diff.launcher_changed) {
    const std::string path = old_release.launcher.path == new_release.launcher.path
                                 ? shown(new_release.launcher.path)
                                 : shown(old_release.launcher.path) + " -> " + shown(new_release.launcher.path);
    std::printf("launcher changed: %s (%s -> %s bytes)\n", path.c_str(),
                with_separators(old_release.launcher.size).c_str(),
                with_separators(new_release.launcher.size).c_str());
  }
  if (diff.program_changed) {
    std::printf("game program changed: %s -> %s\n", shown(old_release.executable).c_str(),
                shown(new_release.executable).c_str());
  }
}

std::vector<JsonLine> file_changes(const std::vector<FileChange>& changes, bool old_size, bool new_size) {
  std::vector<JsonLine> lines;
  for (const FileChange& change : changes) {
    JsonLine& line = lines.emplace_back();
    line.text("path", change.path);
    if (old_size) line.number("old_size", change.old_size);
    if (new_size) line.number("new_size", change.new_size);
  }
  return lines;
}

// Everything the human output says, as one line of JSON; the compressed
// bytes are null when NEW is a manifest file.
void print_json(const Manifest& old_release, const Manifest& new_release, const ReleaseDiff& diff,
                std::optional<std::uint64_t> compressed) {
  JsonLine line;
  line.text("from_version", old_release.version)
      .text("to_version", new_release.version)
      .objects("added", file_changes(diff.added, false, true))
      .objects("changed", file_changes(diff.changed, true, true))
      .objects("removed", file_changes(diff.removed, false, false))
      .number("unchanged", diff.unchanged)
      .boolean("launcher_changed", diff.launcher_changed)
      .text("old_launcher", old_release.launcher.path)
      .text("new_launcher", new_release.launcher.path)
      .number("old_launcher_size", old_release.launcher.size)
      .number("new_launcher_size", new_release.launcher.size)
      .boolean("program_changed", diff.program_changed)
      .text("old_program", old_release.executable)
      .text("new_program", new_release.executable)
      .number("new_chunks", diff.new_chunks.size())
      .number("new_chunk_bytes", diff.new_chunk_bytes);
  if (compressed) {
    line.number("new_chunk_compressed_bytes", *compressed);
  } else {
    line.null("new_chunk_compressed_bytes");
  }
  std::printf("%s\n", line.object().c_str());
}

}  // namespace

int run_diff(Args args) {
  Result<ParsedOptions> options = parse_options(args, OPTIONS);
  if (!options) return usage_error(DIFF_COMMAND, render_error(options.error()));
  if (options->positionals().size() != 2) return usage_error(DIFF_COMMAND);
  Result<Platform> platform = parse_platform(options->value("--platform").value_or("linux-x86_64"));
  if (!platform) return usage_error(DIFF_COMMAND, render_error(platform.error()));

  const Side old_side = read_side(path_from_utf8(options->positionals()[0]), *platform);
  if (!old_side.manifest.manifest) return report_failure(old_side.manifest.manifest.error());
  const Side new_side = read_side(path_from_utf8(options->positionals()[1]), *platform);
  if (!new_side.manifest.manifest) return report_failure(new_side.manifest.manifest.error());
  const Manifest& old_release = *old_side.manifest.manifest;
  const Manifest& new_release = *new_side.manifest.manifest;

  const ReleaseDiff diff = diff_releases(old_release, new_release);
  std::optional<std::uint64_t> compressed;
  if (new_side.site) {
    Result<std::uint64_t> bytes = compressed_bytes(*new_side.site, diff.new_chunks);
    if (!bytes) return report_failure(bytes.error());
    compressed = *bytes;
  }

  if (options->flag("--json")) {
    print_json(old_release, new_release, diff, compressed);
    return finish_output();
  }
  print_changes(old_release, new_release, diff);
  std::printf("%s added, %s changed, %s removed, %s unchanged\n",
              with_separators(diff.added.size()).c_str(), with_separators(diff.changed.size()).c_str(),
              with_separators(diff.removed.size()).c_str(), with_separators(diff.unchanged).c_str());
  const std::string chunks = with_separators(diff.new_chunks.size()) + " new chunk" +
                             (diff.new_chunks.size() == 1 ? "" : "s") + " to download: " +
                             byte_amount(diff.new_chunk_bytes) + " uncompressed";
  if (compressed) {
    std::printf("%s, %s compressed\n", chunks.c_str(), byte_amount(*compressed).c_str());
  } else {
    std::printf("%s (compressed size unknown: the new release is a manifest file, not a site)\n",
                chunks.c_str());
  }
  return finish_output();
}

}  // namespace quellan::site
