// quellan-site promote SITE --release N [--platform ID] (--signing-key
// KEYFILE (--expires-in DAYS | --no-expiry) | --unsigned) [--json]: makes a
// kept release the current one again under a new number
// (release_promotion.hpp) and reports it, for people or as one line of JSON.
#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "commands.hpp"
#include "json_line.hpp"
#include "options.hpp"
#include "patch/src/path_safety.hpp"
#include "patch/src/path_text.hpp"
#include "release_promotion.hpp"
#include "release_signing.hpp"
#include "signing_key.hpp"
#include "tool_output.hpp"

namespace quellan::site {

namespace {

// The second field says whether the option takes a value. None is marked repeatable, so
// parse_options refuses a second use of any of them.
constexpr std::array<OptionRule, 7> OPTIONS = {{
    {"--release", true},
    {"--platform", true},
    {"--signing-key", true},
    {"--expires-in", true},
    {"--no-expiry", false},
    {"--unsigned", false},
    {"--json", false},
}};

int usage_problem(const std::string& problem) { return usage_error(PROMOTE_COMMAND, problem); }

void print_report(const PromoteRequest& request, const PromoteReport& report) {
  const PlacedRelease& placed = report.placed;
  // Numbers and the platform name are turned into strings first, which gives %s terminated text;
  // the temporaries live until printf returns.
  std::printf("promoted release %s of %s as release %s: %s\n", std::to_string(request.release).c_str(),
              std::string(platform_name(request.platform)).c_str(), std::to_string(placed.release).c_str(),
              path_text(placed.manifest).c_str());
  std::printf("  version:     %s\n", report.version.c_str());
  // An empty path stands for a file that was not made, here and for the kept release below.
  if (!placed.signature.empty()) {
    std::printf("  signature:   %s, %s\n", path_text(placed.signature).c_str(), placed.signature_expiry.c_str());
  } else {
    std::printf("  signature:   none (unsigned)\n");
  }
  if (!placed.kept_release.empty()) {
    std::printf("  previous:    kept as %s\n", path_text(placed.kept_release).c_str());
  }
}

void print_json(const PromoteRequest& request, const PromoteReport& report) {
  const PlacedRelease& placed = report.placed;
  JsonLine line;
  line.text("platform", platform_name(request.platform))
      .number("promoted_from", request.release)
      .number("release", placed.release)
      .text("version", report.version)
      .text("manifest", path_text(placed.manifest))
      .text("manifest_hash", placed.manifest_hash);
  // The member is written as null instead of being left out, so scripts find the same names in
  // each report.
  if (placed.signature.empty()) {
    line.null("signature");
  } else {
    line.text("signature", path_text(placed.signature));
  }
  if (placed.kept_release.empty()) {
    line.null("kept_release");
  } else {
    line.text("kept_release", path_text(placed.kept_release));
  }
  std::printf("%s\n", line.object().c_str());
}

}  // namespace

// Settles all questions of usage before it reads the key, and reads the key before it calls
// promote. A bad command line therefore ends in a usage error, and a bad key in a reported
// failure, with promote not yet called.
int run_promote(Args args) {
  Result<ParsedOptions> options = parse_options(args, OPTIONS);
  if (!options) return usage_problem(render_error(options.error()));
  if (options->positionals().size() != 1) return usage_error(PROMOTE_COMMAND);
  PromoteRequest request;
  request.site = path_from_utf8(options->positionals().front());
  const auto release = options->value("--release");
  if (!release) return usage_problem("missing option --release");
  // The lower bound refuses 0, and the upper one leaves the full 64-bit range open: "7" gives 7,
  // while "0", "-1" and "7a" are refused.
  const auto number = parse_whole_number(*release, 1, UINT64_MAX);
  if (!number) return usage_problem("--release must be a release number, 1 or more");
  request.release = *number;
  // A missing --platform falls back to linux-x86_64, which goes through the same parsing as a
  // given name.
  Result<Platform> platform = parse_platform(options->value("--platform").value_or("linux-x86_64"));
  if (!platform) return usage_problem(render_error(platform.error()));
  request.platform = *platform;

  Result<std::optional<std::int64_t>> valid_for = parse_expires_in(options->value("--expires-in"));
  if (!valid_for) return usage_problem(render_error(valid_for.error()));
  const auto key_file = options->value("--signing-key");
  const bool no_expiry = options->flag("--no-expiry");
  const bool unsigned_release = options->flag("--unsigned");
  if (key_file && unsigned_release) return usage_problem("--signing-key and --unsigned exclude each other");
  // With the check above, this leaves exactly one of the two choices: a key file or --unsigned.
  if (!key_file && !unsigned_release) {
    return usage_problem("promote needs --signing-key KEYFILE, or --unsigned for an unsigned release");
  }
  // The arrow reaches the optional inside the Result, so this passes on whether a lifetime is
  // present; whether the text parsed was settled above.
  if (const auto problem =
          signing_options_problem("promote", key_file.has_value(), valid_for->has_value(), no_expiry)) {
    return usage_problem(*problem);
  }

  // Declared outside the if because request.signing only points at it: it must stay alive until
  // promote returns. For an unsigned release it stays empty and request.signing is not set here.
  std::optional<ReleaseSigning> signing;
  if (key_file) {
    Result<PrivateKey> key = load_signing_key(path_from_utf8(*key_file));
    if (!key) return report_failure(key.error());
    // Moves the key out of its Result, so key must not be used after this line.
    signing.emplace(ReleaseSigning{std::move(key).value(), *valid_for});
    request.signing = &*signing;
  }
  Result<PromoteReport> report = promote(request);
  if (!report) return report_failure(report.error());
  if (options->flag("--json")) {
    print_json(request, *report);
  } else {
    print_report(request, *report);
  }
  // The exit status comes from finish_output, after the report has been printed in either form.
  return finish_output();
}

}  // namespace quellan::site
