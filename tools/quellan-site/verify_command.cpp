// quellan-site verify SITE [--platform ID] [--trusted-key KEY]...: checks a
// site as the launcher would use it (see site_verifier.hpp), with each
// manifest's signature when keys to trust are given. Prints every problem on its own line
// and exits 1 if there is any; otherwise prints a short summary, in which a
// manifest without a signature is marked "(unsigned)". With --json, one line
// of JSON instead, the exit status the same.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "commands.hpp"
#include "json_line.hpp"
#include "patch/src/escape_controls.hpp"
#include "options.hpp"
#include "progress_line.hpp"
#include "quantities.hpp"
#include "site_verifier.hpp"
#include "tool_output.hpp"
#include "patch/src/path_safety.hpp"
#include "patch/src/path_text.hpp"

namespace quellan::site {

namespace {

constexpr std::array<OptionRule, 3> OPTIONS = {{
    {"--platform", true},
    {"--trusted-key", true, true},
    {"--json", false},
}};

bool is_unsigned(const VerifyReport& report, Platform platform) {
  return std::find(report.unsigned_platforms.begin(), report.unsigned_platforms.end(), platform) !=
         report.unsigned_platforms.end();
}

// "linux-x86_64 (unsigned), windows-x86_64": a manifest without a signature
// file is said so, since "verified" alone would pass for signed.
std::string platform_list(const VerifyReport& report) {
  std::string text;
  for (const Platform platform : report.platforms) {
    if (!text.empty()) text += ", ";
    text += platform_name(platform);
    if (is_unsigned(report, platform)) text += " (unsigned)";
  }
  return text;
}

std::vector<std::string> platform_names(const std::vector<Platform>& platforms) {
  std::vector<std::string> names;
  for (const Platform platform : platforms) names.emplace_back(platform_name(platform));
  return names;
}

// The report as one line of JSON: the summary's figures, the platforms read
// and those unsigned, whether signatures were checked, and every problem.
void print_json(const std::filesystem::path& site, const VerifyReport& report, bool checked_signatures) {
  JsonLine line;
  line.text("site", path_text(site))
      .boolean("ok", report.problems.empty())
      .texts("platforms", platform_names(report.platforms))
      .texts("unsigned", platform_names(report.unsigned_platforms))
      .boolean("signatures_checked", checked_signatures)
      .number("files", report.files)
      .number("bytes", report.bytes)
      .number("distinct_chunks", report.distinct_chunks)
      .texts("problems", report.problems);
  std::printf("%s\n", line.object().c_str());
}

}  // namespace

int run_verify(Args args) {
  Result<ParsedOptions> options = parse_options(args, OPTIONS);
  if (!options) return usage_error(VERIFY_COMMAND, render_error(options.error()));
  if (options->positionals().size() != 1) return usage_error(VERIFY_COMMAND);
  const std::filesystem::path site = path_from_utf8(options->positionals().front());
  std::optional<Platform> only;
  if (const auto name = options->value("--platform")) {
    Result<Platform> platform = parse_platform(*name);
    if (!platform) return usage_error(VERIFY_COMMAND, render_error(platform.error()));
    only = *platform;
  }
  std::vector<PublicKey> trusted;
  for (const std::string_view text : options->values("--trusted-key")) {
    Result<PublicKey> key = parse_public_key(text);
    if (!key) return usage_error(VERIFY_COMMAND, render_error(key.error()));
    trusted.push_back(*key);
  }
  std::error_code code;
  if (!std::filesystem::is_directory(site, code)) {
    return report_failure(EngineError::message("site {} is not a directory", {path_text(site)}));
  }

  ProgressLine progress_line;
  const VerifyReport report = verify_site(site, only, trusted, [&](std::uint64_t done, std::uint64_t total) {
    if (progress_line.enabled()) {
      progress_line.show("verifying: " + with_separators(done) + " of " +
                         with_separators(total) + " files");
    }
  });
  progress_line.clear();

  if (options->flag("--json")) {
    print_json(site, report, !trusted.empty());
    const int output = finish_output();
    return report.problems.empty() ? output : 1;
  }
  // A problem quotes the site's paths and manifests: shown written out.
  for (const std::string& problem : report.problems) {
    std::printf("%s\n", escape_controls(problem).c_str());
  }
  if (!report.problems.empty()) {
    std::printf("%s problem%s found in %s\n", with_separators(report.problems.size()).c_str(),
                report.problems.size() == 1 ? "" : "s", path_text(site).c_str());
    finish_output();  // a failed write is reported; the exit status is 1 either way
    return 1;
  }
  std::printf("verified %s: %s; %s files, %s, %s distinct chunks%s\n", path_text(site).c_str(),
              platform_list(report).c_str(), with_separators(report.files).c_str(),
              byte_amount(report.bytes).c_str(), with_separators(report.distinct_chunks).c_str(),
              trusted.empty() ? "" : "; signed by a trusted key");
  return finish_output();
}

}  // namespace quellan::site
