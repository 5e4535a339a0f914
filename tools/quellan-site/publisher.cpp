#include "publisher.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "chunk_store_writer.hpp"
#include "files/file_describer.hpp"
#include "files/os_error.hpp"
#include "game_files.hpp"
#include "patch/src/manifest.hpp"
#include "patch/src/utf8.hpp"
#include "patch/src/path_text.hpp"
#include "release_check.hpp"
#include "release_history.hpp"
#include "release_placement.hpp"
#include "site_lock.hpp"
#include "site_paths.hpp"

namespace quellan::site {

namespace {

namespace fs = std::filesystem;

// The launcher file, as a file to publish under its own name.
Result<GameFile> launcher_file(const fs::path& path) {
  // Followed through links: the launcher file is named by the publisher.
  std::error_code code;
  const fs::file_status status = fs::status(path, code);
  if (code) return os_error(code).with_context("cannot read " + path_text(path));
  if (!fs::is_regular_file(status)) {
    return EngineError::message("launcher {} is not a regular file", {path_text(path)});
  }
  const std::uint64_t size = fs::file_size(path, code);
  if (code) return os_error(code).with_context("cannot read " + path_text(path));
  std::string name = path_text(path.filename());
  if (!is_valid_utf8(name)) {
    return EngineError::message("{}: the file name is not valid UTF-8", {path_text(path)});
  }
  return GameFile{std::move(name), path, size, true};
}

// True when `inner` is `outer` or lies below it (both canonical).
bool lies_within(const fs::path& inner, const fs::path& outer) {
  const auto [outer_end, inner_end] =
      std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return outer_end == outer.end();
}

// Publishing into the game would publish the site along with the game the
// next time, and change the tree while it is being read.
Result<void> check_site_outside_game(const fs::path& site, const fs::path& game) {
  std::error_code code;
  const fs::path game_real = fs::canonical(game, code);
  if (code) return os_error(code).with_context("cannot read " + path_text(game));
  const fs::path site_real = fs::weakly_canonical(site, code);
  if (code) return os_error(code).with_context("cannot read " + path_text(site));
  if (lies_within(site_real, game_real)) {
    return EngineError::message("the site {} lies inside the game directory {}",
                                {path_text(site), path_text(game)});
  }
  return {};
}

Result<void> make_directory(const fs::path& directory) {
  std::error_code code;
  fs::create_directories(directory, code);
  if (code) return os_error(code).with_context("cannot create " + path_text(directory));
  return {};
}

// Everything that has to hold before the site is touched.
struct Plan {
  std::vector<GameFile> game;
  GameFile launcher;
};

Result<Plan> make_plan(const PublishRequest& request) {
  std::error_code code;
  if (!fs::exists(request.game_dir, code)) {
    return EngineError::message("game directory {} does not exist",
                                {path_text(request.game_dir)});
  }
  Result<std::vector<GameFile>> game = list_game_files(request.game_dir);
  if (!game) return std::move(game).error();
  Result<GameFile> launcher = launcher_file(request.launcher_file);
  if (!launcher) return std::move(launcher).error();

  // The manifest with paths only: enough for every rule a launcher applies
  // that does not need the files' content, checked before the site is touched.
  Manifest outline;
  outline.executable = request.executable;
  outline.launcher.path = launcher->manifest_path;
  for (const GameFile& file : *game) outline.game.emplace_back().path = file.manifest_path;
  const FileEntry* program = outline.program_entry();
  if (program == nullptr) {
    return EngineError::message("executable {} is not a file of the game in {}",
                                {request.executable, path_text(request.game_dir)});
  }
  // Whatever its permission bits say, the game's program is a program.
  (*game)[static_cast<std::size_t>(program - outline.game.data())].executable = true;

  if (Result<void> ok = check_release(outline, request.platform, "publish"); !ok) {
    return std::move(ok).error();
  }
  if (Result<void> ok = check_site_outside_game(request.site, request.game_dir); !ok) {
    return std::move(ok).error();
  }
  return Plan{std::move(game).value(), std::move(launcher).value()};
}

bool is_stored_file(const fs::path& path) {
  std::error_code code;
  return fs::is_regular_file(path, code);
}

}  // namespace

Result<PublishReport> publish(const PublishRequest& request, const PublishProgress& progress) {
  Result<Plan> plan = make_plan(request);
  if (!plan) return std::move(plan).error();
  // A signed site's players may demand a signature: a release published
  // without one by mistake would stop every update.
  if (request.signing == nullptr && !request.allow_unsigned) {
    Result<bool> is_signed = current_manifest_is_signed(request.site, request.platform);
    if (!is_signed) return std::move(is_signed).error();
    if (*is_signed) {
      return EngineError::message(
          "{} is signed; publish with --signing-key, or with --unsigned to publish an unsigned release",
          {path_text(request.site)});
    }
  }

  for (const fs::path& directory :
       {chunk_store_dir(request.site), manifest_file(request.site, request.platform).parent_path()}) {
    if (Result<void> made = make_directory(directory); !made) return std::move(made).error();
  }
  Result<SiteLock> lock = SiteLock::take(request.site);
  if (!lock) return std::move(lock).error();

  PublishReport report;
  report.game_files = plan->game.size();
  std::uint64_t total = plan->launcher.size;
  for (const GameFile& file : plan->game) total += file.size;

  ChunkStoreWriter writer(chunk_store_dir(request.site), request.level,
                          std::max(1U, std::thread::hardware_concurrency()));
  std::unordered_set<std::string> seen;  // chunk ids already placed by this publish
  const ChunkConsumer place_chunk = [&](const ChunkRef& chunk,
                                        std::span<const std::uint8_t> bytes) -> Result<void> {
    report.chunk_refs += 1;
    if (!seen.insert(chunk.hash).second) return {};
    report.distinct_chunks += 1;
    report.distinct_bytes += chunk.size;
    // A chunk already in the store is the same content by its id; it is kept
    // as it is (verify checks the stored ones).
    if (is_stored_file(chunk_file(request.site, chunk.hash))) return {};
    return writer.add(chunk.hash, bytes);
  };
  std::uint64_t read = 0;
  const ReadProgress on_read = [&](std::uint64_t bytes) {
    read += bytes;
    if (progress) progress(read, total, writer.totals().chunks);
  };

  Manifest manifest;
  manifest.version = request.version;
  manifest.executable = request.executable;
  for (GameFile& file : plan->game) {
    Result<FileEntry> entry = describe_file(file.disk_path, std::move(file.manifest_path),
                                            file.executable, place_chunk, on_read);
    if (!entry) return std::move(entry).error();  // the writer finishes in its destructor
    report.bytes += entry->size;
    manifest.game.push_back(std::move(entry).value());
  }
  Result<FileEntry> launcher = describe_file(
      plan->launcher.disk_path, std::move(plan->launcher.manifest_path), true, place_chunk, on_read);
  if (!launcher) return std::move(launcher).error();
  report.bytes += launcher->size;
  manifest.launcher = std::move(launcher).value();

  // Every chunk on stable storage before the manifest that names them.
  Result<ChunkStoreTotals> written = writer.finish();
  if (!written) return std::move(written).error();
  report.new_chunks = written->chunks;
  report.new_bytes = written->bytes;
  report.compressed_bytes = written->compressed_bytes;

  Result<std::string> document = manifest_document(manifest, request.platform, "publish");
  if (!document) return std::move(document).error();
  Result<PlacedRelease> placed = place_release(request.site, request.platform, *document, request.signing);
  if (!placed) return std::move(placed).error();
  report.manifest = std::move(placed->manifest);
  report.manifest_hash = std::move(placed->manifest_hash);
  report.release = placed->release;
  report.kept_release = std::move(placed->kept_release);
  report.signature = std::move(placed->signature);
  report.signature_expiry = std::move(placed->signature_expiry);
  return report;
}

}  // namespace quellan::site
