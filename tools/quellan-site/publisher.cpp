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
#include "files/write_atomic.hpp"
#include "game_files.hpp"
#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/manifest.hpp"
#include "patch/src/manifest_json.hpp"
#include "patch/src/manifest_writer.hpp"
#include "patch/src/remote_layout.hpp"
#include "patch/src/signature/utc_time.hpp"
#include "patch/src/utf8.hpp"
#include "patch/src/path_text.hpp"
#include "release_check.hpp"
#include "release_history.hpp"
#include "site_lock.hpp"
#include "site_paths.hpp"

namespace quellan::site {

namespace {

namespace fs = std::filesystem;

// The most a launcher reads of one response body. A longer manifest would
// publish fine and then fail every update, so the publish refuses it.
constexpr std::uint64_t LAUNCHER_BODY_LIMIT = RESPONSE_BODY_LIMIT;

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

// When the release was first signed: now for a new release; for the same
// bytes published again, the time its signature already states, so that
// publishing again cannot make a release look newer than it is.
Result<std::int64_t> release_time(const PublishRequest& request, const NextRelease& release,
                                  std::span<const std::uint8_t> bytes, std::int64_t now) {
  if (!release.same_as_current) return now;
  Result<std::optional<SignatureFile>> earlier = read_signature(request.site, request.platform, bytes);
  if (!earlier) return std::move(earlier).error();
  if (*earlier && (*earlier)->statement.release == release.number) {
    return (*earlier)->statement.released_at;
  }
  return now;
}

}  // namespace

Result<PublishReport> publish(const PublishRequest& request, const PublishProgress& progress) {
  Result<Plan> plan = make_plan(request);
  if (!plan) return std::move(plan).error();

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

  if (Result<void> accepted = check_acceptance(manifest, request.platform, "publish"); !accepted) {
    return std::move(accepted).error();
  }
  const std::string document = write_manifest(manifest);
  if (document.size() > LAUNCHER_BODY_LIMIT) {
    return EngineError::message(
        "the manifest for {} would be {} bytes, more than the {} a launcher reads",
        {platform_name(request.platform), std::to_string(document.size()),
         std::to_string(LAUNCHER_BODY_LIMIT)});
  }
  // The launcher must be able to read what is published; a writer fault
  // caught here costs nothing, one caught by players costs a release.
  if (Result<Manifest> reread = parse_manifest(document); !reread || *reread != manifest) {
    return EngineError::message("the manifest written for {} does not read back as written",
                                {platform_name(request.platform)});
  }
  report.manifest = manifest_file(request.site, request.platform);
  report.manifest_hash = chunk_id(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(document.data()), document.size()));
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(document.data()),
                                            document.size());
  Result<NextRelease> release = next_release(request.site, request.platform, bytes);
  if (!release) return std::move(release).error();
  report.release = release->number;
  // Signed before anything of the release is written: a key libcrypto
  // cannot use leaves the site as it was.
  std::optional<std::string> signature;
  const std::int64_t signed_at = utc_now();
  if (request.signing != nullptr) {
    Result<std::int64_t> released_at = release_time(request, *release, bytes, signed_at);
    if (!released_at) return std::move(released_at).error();
    Result<std::string> signed_file =
        sign_release(*request.signing, bytes, request.platform, release->number, *released_at, signed_at);
    if (!signed_file) return std::move(signed_file).error();
    signature = std::move(signed_file).value();
  }

  // Chunks, signature, manifest: each written only once what it vouches for
  // or names is on stable storage, the manifest last, as the step that makes
  // the release live. A signature is named by its manifest's hash, so it
  // can go first without vouching for anything the site serves: stopped
  // before the manifest, the site still serves the previous manifest, whose
  // own signature is untouched, and a launcher that reads the new manifest
  // finds its signature already there. The new one is never beside a
  // signature of other bytes. gc removes the signature a stopped publish
  // leaves without its manifest.
  if (signature) {
    Result<fs::path> wrote = write_signature(request.site, request.platform, bytes, *signature);
    if (!wrote) return std::move(wrote).error();
    report.signature = std::move(wrote).value();
    report.signature_expiry = expiry_text(expires_at(*request.signing, signed_at));
  }
  // The manifest being replaced stays on the site as a release copy: gc
  // keeps the chunks of the last releases it finds there.
  Result<std::optional<fs::path>> kept = keep_current_release(request.site, request.platform, bytes);
  if (!kept) return std::move(kept).error();
  report.kept_release = kept->value_or(fs::path());
  Result<void> done = add_context(write_atomic(report.manifest, bytes),
                                  [&] { return "cannot write " + path_text(report.manifest); });
  if (!done) return std::move(done).error();
  if (Result<void> recorded = record_release_number(request.site, request.platform, release->number);
      !recorded) {
    return std::move(recorded).error();
  }
  return report;
}

}  // namespace quellan::site
