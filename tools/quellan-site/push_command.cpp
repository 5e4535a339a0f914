// quellan-site push SITE s3://BUCKET[/PREFIX]: puts a published site into
// S3-protocol object storage in an order that leaves the bucket a site every
// player can install from at every moment, however the push stops:
//   1. one listing of the prefix (ListObjectsV2, every page);
//   2. the chunks the bucket lacks, 3. signatures, 4. release copies and
//      release numbers (changed ones only), 5. each platform's manifest;
//      a phase starts only once every upload of the one before succeeded,
//      so no manifest is up before its chunks and signature;
//   6. with --delete, only after every manifest is up: what gc --keep N
//      would remove (push_deletions.hpp): older release copies, then
//      signatures, then chunks.
// Uploads run on a pool of eight connections. Chunks are sent with
// "Cache-Control: public, max-age=31536000, immutable" (a chunk's name is
// its content's hash), everything else with "no-cache"; the content types
// are those of quellan-site serve (served_file.cpp).
//
// --dry-run lists the bucket (a read), then prints what it would upload and
// delete and sends nothing else. --json prints one line of JSON instead of
// the report. Credentials come from the environment (s3_credentials.hpp).
// Holds the site lock (site_lock.hpp) while it reads and uploads, so that a
// publish, sign or gc cannot change the site meanwhile; a dry run, which
// changes nothing, takes none.
#include <array>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "commands.hpp"
#include "files/file_reader.hpp"
#include "files/thread_pool.hpp"
#include "json_line.hpp"
#include "options.hpp"
#include "patch/src/path_safety.hpp"
#include "patch/src/path_text.hpp"
#include "progress_line.hpp"
#include "push_deletions.hpp"
#include "push_plan.hpp"
#include "quantities.hpp"
#include "s3_client.hpp"
#include "s3_credentials.hpp"
#include "s3_target.hpp"
#include "site_lock.hpp"
#include "tool_output.hpp"

namespace quellan::site {

namespace {

namespace fs = std::filesystem;

constexpr std::array<OptionRule, 6> OPTIONS = {{
    {"--endpoint", true},
    {"--region", true},
    {"--delete", false},
    {"--keep", true},
    {"--dry-run", false},
    {"--json", false},
}};
constexpr std::uint64_t DEFAULT_KEEP = 2;
constexpr std::uint64_t MOST_KEPT = 1'000'000;
constexpr unsigned CONNECTIONS = 8;
// Far above any chunk publish writes; the bound keeps a stray file from
// filling memory.
constexpr std::uint64_t LARGEST_UPLOAD = 256ULL * 1024 * 1024;

constexpr std::string_view IMMUTABLE = "public, max-age=31536000, immutable";
constexpr std::string_view NO_CACHE = "no-cache";

struct PushSettings {
  fs::path site;
  S3Store store;
  bool remove = false;
  std::uint64_t keep = DEFAULT_KEEP;
  bool dry_run = false;
  bool json = false;
};

std::string_view content_type(const PushItem& item) {
  if (item.kind == PushKind::Chunk) return "application/octet-stream";
  if (item.key.ends_with(".json")) return "application/json";
  return "text/plain; charset=utf-8";
}

std::string_view cache_control(const PushItem& item) {
  return item.kind == PushKind::Chunk ? IMMUTABLE : NO_CACHE;
}

std::string full_key(const PushSettings& settings, std::string_view key) {
  return settings.store.target.prefix + std::string(key);
}

// Uploads `items` on `sessions`, in parallel; once one fails the others take
// no new item.
Result<void> upload_all(const PushSettings& settings, std::vector<S3Session>& sessions,
                        const std::vector<PushItem>& items, std::string_view what) {
  std::atomic<bool> failed{false};
  std::atomic<std::uint64_t> done{0};
  ProgressLine progress;
  const ItemWork work = [&](std::size_t index, unsigned thread) -> Result<void> {
    if (failed.load()) return {};
    const PushItem& item = items[index];
    Result<std::vector<std::uint8_t>> bytes = read_whole_file(item.path, LARGEST_UPLOAD);
    if (!bytes) {
      failed = true;
      return std::move(bytes).error().with_context("cannot read " + path_text(item.path));
    }
    if (bytes->size() > LARGEST_UPLOAD) {
      failed = true;
      return EngineError::message("{} is larger than push uploads", {path_text(item.path)});
    }
    Result<void> put = sessions[thread].put(
        {full_key(settings, item.key), *bytes, content_type(item), cache_control(item)});
    if (!put) failed = true;
    done += 1;
    return put;
  };
  ShareOptions options;
  options.while_waiting = [&] {
    if (progress.enabled()) {
      progress.show("pushing " + std::string(what) + ": " + with_separators(done.load()) + " of " +
                    with_separators(items.size()) + " uploaded");
    }
  };
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(sessions.size(), items.size()));
  ShareOutcome outcome = share_items(threads, items.size(), work, options);
  progress.clear();
  return std::move(outcome.result);
}

Result<void> delete_all(const PushSettings& settings, S3Session& session,
                        const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    Result<void> removed = session.remove(full_key(settings, key));
    if (!removed) return removed;
    if (!settings.json) std::printf("deleted %s\n", full_key(settings, key).c_str());
  }
  return {};
}

std::uint64_t total_size(const std::vector<PushItem>& items) {
  std::uint64_t total = 0;
  for (const PushItem& item : items) total += item.size;
  return total;
}

void print_report(const PushSettings& settings, const PushPlan& plan, std::uint64_t deleted) {
  const S3Target& target = settings.store.target;
  std::printf("%s %s to s3://%s/%s\n", settings.dry_run ? "would push" : "pushed",
              path_text(settings.site).c_str(), target.bucket.c_str(), target.prefix.c_str());
  std::printf("  chunks:      %s uploaded (%s), %s already there\n",
              with_separators(plan.chunks.size()).c_str(),
              short_byte_amount(total_size(plan.chunks)).c_str(),
              with_separators(plan.chunks_present).c_str());
  std::printf("  signatures:  %s uploaded, %s unchanged\n", with_separators(plan.signatures.size()).c_str(),
              with_separators(plan.signatures_unchanged).c_str());
  std::printf("  releases:    %s uploaded, %s unchanged\n", with_separators(plan.releases.size()).c_str(),
              with_separators(plan.releases_unchanged).c_str());
  std::printf("  manifests:   %s uploaded\n", with_separators(plan.manifests.size()).c_str());
  if (settings.remove) std::printf("  deleted:     %s objects\n", with_separators(deleted).c_str());
}

void print_json(const PushSettings& settings, const PushPlan& plan, std::uint64_t deleted) {
  JsonLine line;
  line.text("site", path_text(settings.site))
      .text("bucket", settings.store.target.bucket)
      .text("prefix", settings.store.target.prefix)
      .text("mode", settings.dry_run ? "dry-run" : "push")
      .number("chunks_uploaded", plan.chunks.size())
      .number("chunk_bytes", total_size(plan.chunks))
      .number("chunks_present", plan.chunks_present)
      .number("signatures_uploaded", plan.signatures.size())
      .number("signatures_unchanged", plan.signatures_unchanged)
      .number("releases_uploaded", plan.releases.size())
      .number("releases_unchanged", plan.releases_unchanged)
      .number("manifests_uploaded", plan.manifests.size());
  if (settings.remove) {
    line.number("deleted", deleted);
  } else {
    line.null("deleted");
  }
  std::printf("%s\n", line.object().c_str());
}

// The bucket's listing with the uploads of `plan` in it, as it is once
// they are all up.
RemoteSite after_uploads(RemoteSite remote, const PushPlan& plan) {
  for (const auto* phase : {&plan.chunks, &plan.signatures, &plan.releases, &plan.manifests}) {
    for (const PushItem& item : *phase) remote[item.key] = RemoteObject{item.key, item.size, {}};
  }
  return remote;
}

int push(const PushSettings& settings) {
  if (Result<void> started = init_s3_client(); !started) return report_failure(started.error());
  std::vector<S3Session> sessions;
  for (unsigned i = 0; i < CONNECTIONS; ++i) {
    Result<S3Session> session = S3Session::open(settings.store);
    if (!session) return report_failure(session.error());
    sessions.push_back(std::move(session).value());
  }
  Result<std::vector<RemoteObject>> listing = sessions.front().list();
  if (!listing) return report_failure(listing.error());
  const RemoteSite remote = remote_site(*listing, settings.store.target.prefix);
  Result<PushPlan> plan = plan_push(settings.site, remote);
  if (!plan) return report_failure(plan.error());
  // Deletions are decided before anything is sent, so that a refusal
  // leaves the bucket untouched.
  std::vector<std::string> deletions;
  if (settings.remove) {
    Result<std::vector<std::string>> decided =
        plan_deletions(settings.site, *plan, after_uploads(remote, *plan), settings.keep);
    if (!decided) return report_failure(decided.error());
    deletions = std::move(decided).value();
  }

  if (settings.dry_run) {
    if (!settings.json) {
      for (const auto* phase : {&plan->chunks, &plan->signatures, &plan->releases, &plan->manifests}) {
        for (const PushItem& item : *phase) std::printf("would upload %s\n", full_key(settings, item.key).c_str());
      }
      for (const std::string& key : deletions) std::printf("would delete %s\n", full_key(settings, key).c_str());
    }
  } else {
    const std::array<std::pair<const std::vector<PushItem>*, std::string_view>, 4> phases = {{
        {&plan->chunks, "chunks"},
        {&plan->signatures, "signatures"},
        {&plan->releases, "release copies"},
        {&plan->manifests, "manifests"},
    }};
    for (const auto& [items, what] : phases) {
      Result<void> uploaded = upload_all(settings, sessions, *items, what);
      if (!uploaded) return report_failure(uploaded.error());
    }
    Result<void> deleted = delete_all(settings, sessions.front(), deletions);
    if (!deleted) return report_failure(deleted.error());
  }
  if (settings.json) {
    print_json(settings, *plan, deletions.size());
  } else {
    print_report(settings, *plan, deletions.size());
  }
  return finish_output();
}

}  // namespace

int run_push(Args args) {
  Result<ParsedOptions> options = parse_options(args, OPTIONS);
  if (!options) return usage_error(PUSH_COMMAND, render_error(options.error()));
  if (options->positionals().size() != 2) return usage_error(PUSH_COMMAND);
  PushSettings settings;
  settings.site = path_from_utf8(options->positionals()[0]);
  Result<S3Target> target = parse_s3_target(options->positionals()[1]);
  if (!target) return usage_error(PUSH_COMMAND, render_error(target.error()));
  settings.store.target = std::move(target).value();
  settings.store.region = std::string(options->value("--region").value_or(region_from_environment()));
  const std::string endpoint = options->value("--endpoint")
                                   ? std::string(*options->value("--endpoint"))
                                   : default_endpoint(settings.store.region);
  Result<std::string> checked = check_endpoint(endpoint);
  if (!checked) return usage_error(PUSH_COMMAND, render_error(checked.error()));
  settings.store.endpoint = std::move(checked).value();
  settings.remove = options->flag("--delete");
  if (const auto text = options->value("--keep")) {
    if (!settings.remove) return usage_error(PUSH_COMMAND, "--keep needs --delete");
    const std::optional<std::uint64_t> number = parse_whole_number(*text, 1, MOST_KEPT);
    if (!number) {
      return usage_error(PUSH_COMMAND, "--keep must be a whole number from 1 to " + with_separators(MOST_KEPT));
    }
    settings.keep = *number;
  }
  settings.dry_run = options->flag("--dry-run");
  settings.json = options->flag("--json");

  std::error_code code;
  if (!fs::is_directory(settings.site, code)) {
    return report_failure(EngineError::message("site {} is not a directory", {path_text(settings.site)}));
  }
  // Before any request: without keys nothing is sent.
  Result<S3Credentials> credentials = credentials_from_environment();
  if (!credentials) return report_failure(credentials.error());
  settings.store.credentials = std::move(credentials).value();

  std::optional<SiteLock> lock;
  if (!settings.dry_run) {
    Result<SiteLock> taken = SiteLock::take(settings.site);
    if (!taken) return report_failure(taken.error());
    lock.emplace(std::move(taken).value());
  }
  return push(settings);
}

}  // namespace quellan::site
