// quellan-site sign --out SITE --signing-key KEYFILE [--platform ID]
// [--expires-in DAYS | --no-expiry] [--trusted-key KEY]... [--trust-unsigned]:
// signs the manifests a site already holds (each platform's, or the one
// given) again without publishing: to renew an expiry, to move to a new key,
// or to sign a release published unsigned.
//
// A renewal signs the same release: its number and release time stay as its
// current signature states them, and so does its expiry unless --expires-in
// or --no-expiry says otherwise. Only a manifest whose current signature is
// valid and by the signing key or a --trusted-key is signed again (an
// expired signature counts: renewing it is what sign is for); anything else
// (no signature, or one by another key, which is what a manifest swapped in
// by whoever can write the site folder has) only with --trust-unsigned, as
// the site's current release number, released now, with an expiry given.
//
// Each manifest must also pass the checks a publish makes
// (release_check.hpp); when any manifest is refused, none is signed. Each
// signature is written under its manifest's name (a renewal replaces the
// file whole); the manifests are left as they are. Takes the site's lock, as
// publish and gc do.
#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "commands.hpp"
#include "options.hpp"
#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/path_safety.hpp"
#include "patch/src/path_text.hpp"
#include "patch/src/remote_layout.hpp"
#include "patch/src/signature/manifest_signature.hpp"
#include "patch/src/signature/utc_time.hpp"
#include "release_check.hpp"
#include "release_history.hpp"
#include "release_signing.hpp"
#include "signing_key.hpp"
#include "site_lock.hpp"
#include "site_manifests.hpp"
#include "site_paths.hpp"
#include "tool_output.hpp"

namespace quellan::site {

namespace {

constexpr std::array<OptionRule, 7> OPTIONS = {{
    {"--out", true},
    {"--signing-key", true},
    {"--platform", true},
    {"--expires-in", true},
    {"--no-expiry", false},
    {"--trusted-key", true, true},
    {"--trust-unsigned", false},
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

// What the command line says about the new signatures' expiry.
struct ExpiryChoice {
  std::optional<std::int64_t> valid_for;  // --expires-in, in seconds
  bool never = false;                     // --no-expiry
};

struct SignRequest {
  std::filesystem::path site;
  std::vector<PublicKey> vouching_keys;  // the signing key's and each --trusted-key
  bool trust_unsigned = false;
  ExpiryChoice expiry;
  std::int64_t now = 0;
};

// The current signature's statement when it is a valid signature of these
// very bytes for this platform by one of the vouching keys, expired or not.
Result<std::optional<SignedStatement>> vouched_statement(const SignRequest& request,
                                                         const SiteManifest& entry) {
  Result<std::optional<SignatureFile>> file = read_signature(request.site, entry.platform, entry.bytes);
  if (!file) return std::move(file).error();
  if (!*file) return std::optional<SignedStatement>();
  const SignatureFile& signature = **file;
  const SignedStatement& statement = signature.statement;
  const bool vouched =
      std::find(request.vouching_keys.begin(), request.vouching_keys.end(), statement.key) !=
          request.vouching_keys.end() &&
      verify_signature(statement.key,
                       std::span(reinterpret_cast<const std::uint8_t*>(signature.statement_text.data()),
                                 signature.statement_text.size()),
                       signature.signature) &&
      statement.platform == entry.platform && statement.manifest_hash == chunk_id(entry.bytes);
  if (!vouched) return std::optional<SignedStatement>();
  return std::optional<SignedStatement>(statement);
}

// The stamp the manifest's new signature carries, or why it is not signed.
Result<ReleaseStamp> new_stamp(const SignRequest& request, const SiteManifest& entry) {
  const std::string platform(platform_name(entry.platform));
  Result<std::optional<SignedStatement>> vouched = vouched_statement(request, entry);
  if (!vouched) return std::move(vouched).error();
  Result<std::uint64_t> current = current_release_number(request.site, entry.platform);
  if (!current) return std::move(current).error();

  ReleaseStamp stamp;
  stamp.signed_at = request.now;
  if (*vouched) {
    const SignedStatement& earlier = **vouched;
    // A signature of the first format names no release: it gets the
    // number the site's history gives its current manifest.
    stamp.release = earlier.release != 0 ? earlier.release : std::max<std::uint64_t>(*current, 1);
    stamp.released_at = earlier.released_at;
    stamp.expires_at = earlier.expires_at;
  } else if (request.trust_unsigned) {
    stamp.release = std::max<std::uint64_t>(*current, 1);
    stamp.released_at = request.now;
  } else {
    return EngineError::message(
        "{}: the manifest has no valid signature by the signing key or a key given with "
        "--trusted-key; sign it as it is only with --trust-unsigned",
        {platform});
  }
  if (request.expiry.valid_for) {
    stamp.expires_at = request.now + *request.expiry.valid_for;
  } else if (request.expiry.never) {
    stamp.expires_at.reset();
  } else if (stamp.expires_at && *stamp.expires_at <= request.now) {
    return EngineError::message("{}: its signature expired at {}; give --expires-in DAYS to renew it",
                                {platform, format_utc(*stamp.expires_at)});
  }
  // A release signed by a clock that ran ahead keeps that time; signing
  // it now at an earlier time would not read back.
  stamp.signed_at = std::max(stamp.signed_at, stamp.released_at);
  return stamp;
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
  SignRequest request;
  Result<std::optional<std::int64_t>> valid_for = parse_expires_in(options->value("--expires-in"));
  if (!valid_for) return usage_problem(render_error(valid_for.error()));
  request.expiry = {*valid_for, options->flag("--no-expiry")};
  request.trust_unsigned = options->flag("--trust-unsigned");
  // What --trust-unsigned signs is a new signature: its expiry is chosen.
  if (const auto problem = expiry_options_problem("sign --trust-unsigned", valid_for->has_value(),
                                                  request.expiry.never, request.trust_unsigned)) {
    return usage_problem(*problem);
  }
  for (const std::string_view text : options->values("--trusted-key")) {
    Result<PublicKey> key = parse_public_key(text);
    if (!key) return usage_problem("--trusted-key: " + render_error(key.error()));
    request.vouching_keys.push_back(*key);
  }

  Result<PrivateKey> key = load_signing_key(path_from_utf8(*options->value("--signing-key")));
  if (!key) return report_failure(key.error());
  Result<PublicKey> public_key = key->public_key();
  if (!public_key) return report_failure(public_key.error());
  request.vouching_keys.push_back(*public_key);

  request.site = path_from_utf8(*options->value("--out"));
  std::error_code code;
  if (!std::filesystem::is_directory(request.site, code)) {
    return report_failure(EngineError::message("site {} is not a directory", {path_text(request.site)}));
  }
  // A publish meanwhile could replace a manifest between its check here
  // and its signature.
  Result<SiteLock> lock = SiteLock::take(request.site);
  if (!lock) return report_failure(lock.error());

  const std::vector<SiteManifest> manifests = read_site_manifests(request.site, only);
  if (manifests.empty()) {
    return report_failure(EngineError::message("no manifest in {}; nothing to sign",
                                               {path_text(download_dir(request.site))}));
  }
  request.now = utc_now();
  std::vector<ReleaseStamp> stamps;
  bool refused = false;
  for (const SiteManifest& entry : manifests) {
    if (std::optional<EngineError> problem = refusal(entry)) {
      report_failure(*problem);
      refused = true;
      continue;
    }
    Result<ReleaseStamp> stamp = new_stamp(request, entry);
    if (!stamp) {
      report_failure(stamp.error());
      refused = true;
      continue;
    }
    stamps.push_back(*stamp);
  }
  if (refused) return report_failure(EngineError::message("nothing signed"));

  for (std::size_t i = 0; i < manifests.size(); ++i) {
    const SiteManifest& entry = manifests[i];
    Result<std::string> signature = sign_manifest(*key, entry.bytes, entry.platform, stamps[i]);
    if (!signature) return report_failure(signature.error());
    Result<std::filesystem::path> wrote = write_signature(request.site, entry.platform, entry.bytes, *signature);
    if (!wrote) return report_failure(wrote.error());
    std::printf("signed %s: release %s, %s\n", path_text(*wrote).c_str(),
                std::to_string(stamps[i].release).c_str(), expiry_text(stamps[i].expires_at).c_str());
  }
  return finish_output();
}

}  // namespace quellan::site
