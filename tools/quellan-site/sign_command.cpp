// quellan-site sign --out SITE --signing-key KEYFILE [--platform ID]
// [--expires-in DAYS]: signs the manifests a site already holds (each
// platform's, or the one given) again without publishing, to renew an
// expiry or to sign a release published unsigned. Each manifest must pass
// the checks a publish makes (release_check.hpp); when any fails, none is
// signed. Each signature is written under its manifest's name (a renewal
// replaces the file whole); the manifests are left as they are. Takes the
// site's lock, as publish and gc do.
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "commands.hpp"
#include "options.hpp"
#include "patch/src/remote_layout.hpp"
#include "patch/src/signature/utc_time.hpp"
#include "release_check.hpp"
#include "release_signing.hpp"
#include "signing_key.hpp"
#include "site_lock.hpp"
#include "site_manifests.hpp"
#include "site_paths.hpp"
#include "tool_output.hpp"
#include "patch/src/path_safety.hpp"
#include "patch/src/path_text.hpp"

namespace quellan::site {

namespace {

constexpr std::array<OptionRule, 4> OPTIONS = {{
    {"--out", true},
    {"--signing-key", true},
    {"--platform", true},
    {"--expires-in", true},
}};

int usage_problem(const std::string& problem) { return usage_error(SIGN_COMMAND, problem); }

// Why a launcher would refuse the manifest, or nothing.
std::optional<EngineError> refusal(const SiteManifest& entry) {
  if (!entry.manifest) return entry.manifest.error();
  if (entry.bytes.size() > RESPONSE_BODY_LIMIT) {
    return EngineError::message("the manifest is {} bytes, more than the {} a launcher reads",
                                {std::to_string(entry.bytes.size()),
                                 std::to_string(RESPONSE_BODY_LIMIT)})
        .with_context("cannot sign for " + std::string(platform_name(entry.platform)));
  }
  Result<void> accepted = check_release(*entry.manifest, entry.platform, "sign");
  if (!accepted) return std::move(accepted).error();
  return std::nullopt;
}

}  // namespace

int run_sign(Args args) {
  Result<ParsedOptions> options = parse_options(args, OPTIONS);
  if (!options) return usage_problem(render_error(options.error()));
  if (!options->positionals().empty()) {
    return usage_problem("unexpected argument " + std::string(options->positionals().front()));
  }
  for (const std::string_view required : {"--out", "--signing-key"}) {
    if (!options->value(required)) return usage_problem("missing option " + std::string(required));
  }
  std::optional<Platform> only;
  if (const auto name = options->value("--platform")) {
    Result<Platform> platform = parse_platform(*name);
    if (!platform) return usage_problem(render_error(platform.error()));
    only = *platform;
  }
  Result<std::optional<std::int64_t>> valid_for = parse_expires_in(options->value("--expires-in"));
  if (!valid_for) return usage_problem(render_error(valid_for.error()));

  Result<PrivateKey> key = load_signing_key(path_from_utf8(*options->value("--signing-key")));
  if (!key) return report_failure(key.error());
  const ReleaseSigning signing{std::move(key).value(), *valid_for};

  const std::filesystem::path site = path_from_utf8(*options->value("--out"));
  std::error_code code;
  if (!std::filesystem::is_directory(site, code)) {
    return report_failure(EngineError::message("site {} is not a directory", {path_text(site)}));
  }
  // A publish meanwhile could replace a manifest between its check here
  // and its signature.
  Result<SiteLock> lock = SiteLock::take(site);
  if (!lock) return report_failure(lock.error());

  const std::vector<SiteManifest> manifests = read_site_manifests(site, only);
  if (manifests.empty()) {
    return report_failure(EngineError::message("no manifest in {}; nothing to sign",
                                               {path_text(download_dir(site))}));
  }
  bool refused = false;
  for (const SiteManifest& entry : manifests) {
    if (std::optional<EngineError> problem = refusal(entry)) {
      report_failure(*problem);
      refused = true;
    }
  }
  if (refused) return report_failure(EngineError::message("nothing signed"));

  const std::int64_t now = utc_now();
  for (const SiteManifest& entry : manifests) {
    Result<std::string> signature = sign_release(signing, entry.bytes, entry.platform, now);
    if (!signature) return report_failure(signature.error());
    Result<std::filesystem::path> wrote = write_signature(site, entry.platform, entry.bytes, *signature);
    if (!wrote) return report_failure(wrote.error());
    std::printf("signed %s: %s\n", path_text(*wrote).c_str(), expiry_text(signing, now).c_str());
  }
  return finish_output();
}

}  // namespace quellan::site
