// quellan-site publish: writes one release of a game into a site (see
// publisher.hpp) and prints what it did: a report for people, or with --json
// only one line of JSON on standard output (errors still go to standard
// error as one line, and the exit status tells success from failure).
#include <zstd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "commands.hpp"
#include "json_line.hpp"
#include "options.hpp"
#include "patch/src/utf8.hpp"
#include "progress_line.hpp"
#include "publisher.hpp"
#include "quantities.hpp"
#include "release_signing.hpp"
#include "signing_key.hpp"
#include "tool_output.hpp"
#include "patch/src/path_safety.hpp"
#include "patch/src/signature/utc_time.hpp"
#include "patch/src/path_text.hpp"

namespace quellan::site {

namespace {

// Level 19 (zstd's strongest regular level) compresses some 25 times slower
// than level 9 for payloads only a few percent smaller: on 4 MiB chunks of
// shared libraries 1.6 against 42 MB/s per core for 8% less, and on a mixed
// 563 MiB game on 8 cores 44.5 s against 2.3 s for 1.2% less. For a large
// game that is hours per release. Levels between 9 and 19 gain under 1%
// each.
constexpr int DEFAULT_LEVEL = 9;
constexpr std::string_view DEFAULT_PLATFORM = "linux-x86_64";

constexpr std::array<OptionRule, 12> OPTIONS = {{
    {"--json", false},
    {"--unsigned", false},
    {"--game", true},
    {"--launcher", true},
    {"--executable", true},
    {"--platform", true},
    {"--version", true},
    {"--level", true},
    {"--out", true},
    {"--signing-key", true},
    {"--expires-in", true},
    {"--no-expiry", false},
}};

int usage_problem(const std::string& problem) { return usage_error(PUBLISH_COMMAND, problem); }

// The time of the publish as "YYYY-MM-DDTHH:MM:SSZ": a label that tells
// releases apart and sorts by age.
std::string utc_now_label() { return format_utc(utc_now()); }

void print_report(const PublishRequest& request, const PublishReport& report, double seconds) {
  const std::string_view platform = platform_name(request.platform);
  std::printf("published release %s for %.*s in %.1f s: %s\n", request.version.c_str(),
              static_cast<int>(platform.size()), platform.data(), seconds,
              path_text(report.manifest).c_str());
  std::printf("  release:     number %s\n", std::to_string(report.release).c_str());
  std::printf("  files:       %s game files and the launcher, %s\n",
              with_separators(report.game_files).c_str(), byte_amount(report.bytes).c_str());
  std::printf("  chunks:      %s listed, %s distinct (%s); dedup ratio %s\n",
              with_separators(report.chunk_refs).c_str(),
              with_separators(report.distinct_chunks).c_str(),
              short_byte_amount(report.distinct_bytes).c_str(),
              ratio_text(report.bytes, report.distinct_bytes).c_str());
  std::printf("  new chunks:  %s written (%s), %s already in the site\n",
              with_separators(report.new_chunks).c_str(),
              short_byte_amount(report.new_bytes).c_str(),
              with_separators(report.distinct_chunks - report.new_chunks).c_str());
  std::printf("  compressed:  %s at zstd level %d, %s of the new chunks' bytes\n",
              byte_amount(report.compressed_bytes).c_str(), request.level,
              percentage(report.compressed_bytes, report.new_bytes).c_str());
  if (!report.signature.empty()) {
    std::printf("  signature:   %s, %s\n", path_text(report.signature).c_str(), report.signature_expiry.c_str());
  }
  if (!report.kept_release.empty()) {
    std::printf("  previous:    kept as %s\n", path_text(report.kept_release).c_str());
  }
}

// The report as one line of JSON, for scripts: every number of the human
// report, the paths written, and null for a signature or release copy not
// made.
void print_json(const PublishRequest& request, const PublishReport& report) {
  JsonLine line;
  line.text("platform", platform_name(request.platform))
      .text("version", request.version)
      .number("files", report.game_files)
      .number("bytes", report.bytes)
      .number("chunks", report.chunk_refs)
      .number("distinct_chunks", report.distinct_chunks)
      .number("new_chunks", report.new_chunks)
      .number("new_bytes", report.new_bytes)
      .number("compressed_bytes", report.compressed_bytes)
      .text("manifest", path_text(report.manifest))
      .text("manifest_hash", report.manifest_hash)
      .number("release", report.release);
  const auto path_or_null = [&](std::string_view key, const std::filesystem::path& path) {
    if (path.empty()) {
      line.null(key);
    } else {
      line.text(key, path_text(path));
    }
  };
  path_or_null("signature", report.signature);
  path_or_null("kept_release", report.kept_release);
  std::printf("%s\n", line.object().c_str());
}

}  // namespace

int run_publish(Args args) {
  Result<ParsedOptions> options = parse_options(args, OPTIONS);
  if (!options) return usage_problem(render_error(options.error()));
  if (!options->positionals().empty()) {
    return usage_problem("unexpected argument " + std::string(options->positionals().front()));
  }
  for (const std::string_view required : {"--game", "--launcher", "--executable", "--out"}) {
    if (!options->value(required)) return usage_problem("missing option " + std::string(required));
  }

  PublishRequest request;
  request.game_dir = path_from_utf8(*options->value("--game"));
  request.launcher_file = path_from_utf8(*options->value("--launcher"));
  request.executable = std::string(*options->value("--executable"));
  request.site = path_from_utf8(*options->value("--out"));

  Result<Platform> platform = parse_platform(options->value("--platform").value_or(DEFAULT_PLATFORM));
  if (!platform) return usage_problem(render_error(platform.error()));
  request.platform = *platform;

  request.level = DEFAULT_LEVEL;
  if (const auto level = options->value("--level")) {
    const auto max_level = static_cast<std::uint64_t>(ZSTD_maxCLevel());
    const auto number = parse_whole_number(*level, 1, max_level);
    if (!number) {
      return usage_problem("--level must be a whole number from 1 to " + std::to_string(max_level));
    }
    request.level = static_cast<int>(*number);
  }

  Result<std::optional<std::int64_t>> valid_for = parse_expires_in(options->value("--expires-in"));
  if (!valid_for) return usage_problem(render_error(valid_for.error()));
  const auto key_file = options->value("--signing-key");
  const bool no_expiry = options->flag("--no-expiry");
  if (const auto problem =
          signing_options_problem("publish", key_file.has_value(), valid_for->has_value(), no_expiry)) {
    return usage_problem(*problem);
  }

  if (key_file && options->flag("--unsigned")) {
    return usage_problem("--signing-key and --unsigned exclude each other");
  }
  request.allow_unsigned = options->flag("--unsigned");

  const auto version = options->value("--version");
  request.version = version ? std::string(*version) : utc_now_label();
  if (!is_valid_utf8(request.version)) return usage_problem("--version must be UTF-8 text");

  // The key is read before the site is touched: a key that will not do
  // stops the publish with nothing written.
  std::optional<ReleaseSigning> signing;
  if (key_file) {
    Result<PrivateKey> key = load_signing_key(path_from_utf8(*key_file));
    if (!key) return report_failure(key.error());
    signing.emplace(ReleaseSigning{std::move(key).value(), *valid_for});
    request.signing = &*signing;
  }

  ProgressLine progress_line;
  const PublishProgress progress = [&](std::uint64_t read, std::uint64_t total,
                                       std::uint64_t written) {
    if (!progress_line.enabled()) return;
    progress_line.show("publishing: " + short_byte_amount(read) + " of " + short_byte_amount(total) +
                       " read, " + with_separators(written) + " new chunks written");
  };
  const auto started = std::chrono::steady_clock::now();
  Result<PublishReport> report = publish(request, progress);
  progress_line.clear();
  if (!report) return report_failure(report.error());
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  if (options->flag("--json")) {
    print_json(request, *report);
  } else {
    print_report(request, *report, elapsed.count());
  }
  return finish_output();
}

}  // namespace quellan::site
